/*
 * Keeps a doubly linked chain of cells, with head, tail and count updated together. Removal by
 * item or position, the pops and the destructor end in removeCell, which releases the item and
 * then unlinks the cell. The freeNode family ends in freeCell, which calls free instead of the
 * release function. Both paths leave an item alone when its cell is not marked as owned, which is
 * how appendList marks the cells it adds.
 */
#include "core/DList.h"

#include "core/Assert.h"

#include <cstdlib>
#include <new>

namespace cwrepair {

void DList::releaseRaw(void* item)
{
    ::operator delete(item);
}

DList::DList(ReleaseFn release) : m_release(release) {}

DList::DList(void** items, int n, ReleaseFn release) : m_release(release)
{
    for (int i = 0; i < n; ++i)
        appendTail(items[i]);
}

DList::~DList()
{
    removeNodes();
}

void DList::unlink(Node* cell)
{
    // A sole cell is both head and tail, so both branches run and leave the two ends null. The
    // links are read here because the cell is gone after the delete.
    if (cell == m_head)
        m_head = cell->next;
    if (cell == m_tail)
        m_tail = cell->prev;
    delete cell;
    --m_count;
}

void DList::release(Node* cell)
{
    if (cell->owned && cell->item && m_release)
        m_release(cell->item);
}

void DList::removeNodes()
{
    while (m_head)
        removeCell(m_head);
}

Node* DList::appendTail(void* item)
{
    Node* cell = new Node(m_tail, item, nullptr);
    m_tail = cell;
    if (!m_head)
        m_head = cell;
    ++m_count;
    return cell;
}

Node* DList::appendHead(void* item)
{
    Node* cell = new Node(nullptr, item, m_head);
    m_head = cell;
    if (!m_tail)
        m_tail = cell;
    ++m_count;
    return cell;
}

Node* DList::insertAfter(Node* cell, void* item)
{
    CWREPAIR_ASSERT(cell);
    Node* added = new Node(cell, item, cell->next);
    if (cell == m_tail)
        m_tail = added;
    ++m_count;
    return added;
}

int DList::joinTailList(DList& other)
{
    // The cells themselves move, ownership marks included, so this list's release function now
    // applies to the items and has to suit how they were allocated.
    const int moved = other.m_count;
    if (moved == 0)
        return 0;
    if (m_tail) {
        m_tail->next = other.m_head;
        other.m_head->prev = m_tail;
    } else {
        m_head = other.m_head;
    }
    m_tail = other.m_tail;
    m_count += moved;
    other.m_head = other.m_tail = nullptr;
    other.m_count = 0;
    return moved;
}

void DList::appendList(const DList& other)
{
    // Putting A, B before X gives A, B, X: the first item goes to the head and each later one
    // follows the cell added before it.
    Node* before = nullptr;
    for (Node* src = other.m_head; src; src = src->next) {
        Node* cell = before ? insertAfter(before, src->item) : appendHead(src->item);
        cell->owned = false;
        before = cell;
    }
}

void DList::removeCell(Node* cell)
{
    release(cell);
    unlink(cell);
}

int DList::positionOf(void* item, Node** found) const
{
    // Counts from 1 so that 0 can mean absent, whereas getNode counts from 0.
    int pos = 1;
    for (Node* cell = m_head; cell; cell = cell->next, ++pos) {
        if (cell->item == item) {
            *found = cell;
            return pos;
        }
    }
    *found = nullptr;
    return 0;
}

int DList::removeNode(void* item)
{
    Node* cell = nullptr;
    const int pos = positionOf(item, &cell);
    if (cell)
        removeCell(cell);
    return pos;
}

int DList::removeNode(int position)
{
    Node* cell = getNode(position);
    if (!cell)
        return 0;
    removeCell(cell);
    return 1;
}

Node* DList::popHead()
{
    if (!m_head)
        return nullptr;
    removeCell(m_head);
    return m_head;
}

Node* DList::popTail()
{
    if (!m_tail)
        return nullptr;
    removeCell(m_tail);
    return m_tail;
}

Node* DList::getNode(int position) const
{
    if (position < 0)
        return nullptr;
    Node* cell = m_head;
    for (int i = 0; cell && i < position; ++i)
        cell = cell->next;
    return cell;
}

Node* DList::containsNode(void* item) const
{
    Node* cell = nullptr;
    positionOf(item, &cell);
    return cell;
}

Node* DList::replaceNode(void* oldItem, void* newItem)
{
    Node* cell = containsNode(oldItem);
    if (!cell)
        return appendTail(newItem);
    // The old item is not released here, and the new one becomes owned even if the cell had only
    // borrowed the old.
    cell->item = newItem;
    cell->owned = true;
    return cell;
}

void DList::freeCell(Node* cell)
{
    if (cell->owned)
        std::free(cell->item);
    // Calls unlink rather than removeCell, which would run the release function on an item already
    // freed.
    unlink(cell);
}

int DList::freeNode(void* item)
{
    Node* cell = nullptr;
    const int pos = positionOf(item, &cell);
    if (cell)
        freeCell(cell);
    return pos;
}

void DList::freeNodes()
{
    while (m_head)
        freeCell(m_head);
}

void** DList::toArray() const
{
    if (m_count == 0)
        return nullptr;
    // The caller must free this array, while the items stay with the list. A null result means
    // either an empty list or a failed allocation.
    void** out = static_cast<void**>(std::malloc(sizeof(void*) * m_count));
    if (!out)
        return nullptr;
    int i = 0;
    for (Node* cell = m_head; cell; cell = cell->next)
        out[i++] = cell->item;
    return out;
}

int DList::sort(QSort::CompareFn compare)
{
    if (m_count < 2)
        return 0;
    // Cells are sorted rather than bare items so that each item keeps its ownership mark.
    Node** cells = static_cast<Node**>(std::malloc(sizeof(Node*) * m_count));
    // Failure returns 1 with the order untouched, since links are rewritten only after sorting.
    if (!cells)
        return 1;
    int n = 0;
    for (Node* cell = m_head; cell; cell = cell->next)
        cells[n++] = cell;
    QSort::sortRange(cells, 0, n - 1, [compare](Node* a, Node* b) { return compare(a->item, b->item) < 0; });
    for (int i = 0; i < n; ++i) {
        cells[i]->prev = i > 0 ? cells[i - 1] : nullptr;
        cells[i]->next = i + 1 < n ? cells[i + 1] : nullptr;
    }
    m_head = cells[0];
    m_tail = cells[n - 1];
    std::free(cells);
    return 0;
}

} // namespace cwrepair
