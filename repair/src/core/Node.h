#pragma once

namespace cwrepair {

// One cell of a DList. Constructing links it between its neighbours and destroying
// unlinks it; a cell never releases its item itself.
class Node
{
public:
    Node(Node* prev, void* item, Node* next);
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    void* item;
    Node* prev;
    Node* next;
    // False for cells that only borrow an item owned by another list (see DList::appendList).
    bool owned = true;
};

} // namespace cwrepair
