#pragma once

#include "core/Node.h"
#include "core/QSort.h"

namespace cwrepair {

// Doubly linked list of untyped item pointers that owns its items: removing a cell
// releases its item with the list's release function. Positions are 0-based.
class DList
{
public:
    typedef void (*ReleaseFn)(void* item);

    // Release function for items made with `new T`.
    template <typename T>
    static void releaseAs(void* item)
    {
        delete static_cast<T*>(item);
    }
    // Default release for items made with ::operator new (raw storage, no destructor).
    static void releaseRaw(void* item);

    explicit DList(ReleaseFn release = &DList::releaseRaw);
    DList(void** items, int n, ReleaseFn release = &DList::releaseRaw);
    ~DList();
    DList(const DList&) = delete;
    DList& operator=(const DList&) = delete;

    Node* head() const { return m_head; }
    Node* tail() const { return m_tail; }
    int count() const { return m_count; }

    void removeNodes();
    Node* appendTail(void* item);
    Node* appendHead(void* item);
    Node* insertAfter(Node* cell, void* item);
    int joinTailList(DList& other);
    // Puts cells holding other's items in front of this list. The items stay owned by
    // other: this list never releases them, so it must not use them after other lets go.
    void appendList(const DList& other);
    void removeCell(Node* cell);
    int removeNode(void* item);
    int removeNode(int position);
    // Remove and release the first or last item; return the new first or last cell
    // (null when the list was or became empty).
    Node* popHead();
    Node* popTail();
    Node* getNode(int position) const;
    Node* containsNode(void* item) const;
    Node* replaceNode(void* oldItem, void* newItem);
    // For malloc'd items: released with free instead of the release function.
    void freeCell(Node* cell);
    int freeNode(void* item);
    void freeNodes();
    void** toArray() const;
    int sort(QSort::CompareFn compare);

private:
    void unlink(Node* cell);
    void release(Node* cell);
    int positionOf(void* item, Node** found) const;

    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    int m_count = 0;
    ReleaseFn m_release;
};

} // namespace cwrepair
