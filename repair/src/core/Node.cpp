/*
 * Splices a list cell in between its neighbours on construction and joins those neighbours on
 * destruction.
 */
#include "core/Node.h"

namespace cwrepair {

Node::Node(Node* p, void* it, Node* n) : item(it), prev(p), next(n)
{
    if (prev)
        prev->next = this;
    if (next)
        next->prev = this;
}

Node::~Node()
{
    if (prev)
        prev->next = next;
    if (next)
        next->prev = prev;
}

} // namespace cwrepair
