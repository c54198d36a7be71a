#include "widgets/FittedLabel.h"

#include "widgets/PlainText.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLayout>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

const QString kEllipsis(QChar(0x2026));

// The pattern with each "%n" replaced by its name, in one pass: a name that holds "%2" stays
// as it is.
QString joined(const QString& pattern, const QStringList& names)
{
    QString out;
    for (int i = 0; i < pattern.size(); ++i) {
        const int n = i + 1 < pattern.size() ? pattern[i + 1].digitValue() : -1;
        if (pattern[i] == QLatin1Char('%') && n >= 1 && n <= names.size()) {
            out += names[n - 1];
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// Shares `room` among names of the widths `needs`: a name narrower than an even share keeps its
// width, and what it leaves goes to the wider ones.
std::vector<int> shares(const std::vector<int>& needs, int room)
{
    std::vector<size_t> order(needs.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return needs[a] < needs[b]; });
    std::vector<int> share(needs.size());
    int left = std::max(room, 0);
    for (size_t k = 0; k < order.size(); ++k) {
        const int even = left / int(order.size() - k);
        share[order[k]] = std::min(needs[order[k]], even);
        left -= share[order[k]];
    }
    return share;
}

// The names in `room` pixels together, each shortened in the middle to its share.
QStringList shortened(const QFontMetrics& metrics, const QStringList& names, const std::vector<int>& needs,
                      int room)
{
    const std::vector<int> share = shares(needs, room);
    QStringList out;
    for (int i = 0; i < names.size(); ++i) {
        const int own = share[size_t(i)];
        const QString name =
            own >= needs[size_t(i)] ? names[i] : metrics.elidedText(names[i], Qt::ElideMiddle, own);
        out << (name.isEmpty() ? kEllipsis : name);
    }
    return out;
}

} // namespace

QString FittedLabel::Text::whole() const { return joined(pattern, names); }

QString FittedLabel::Text::fitted(const QFontMetrics& metrics, int width) const
{
    const QString all = whole();
    if (metrics.horizontalAdvance(all) <= width)
        return all;
    if (names.isEmpty())
        return metrics.elidedText(all, Qt::ElideRight, width);
    const int words = metrics.horizontalAdvance(joined(pattern, QStringList()));
    std::vector<int> needs;
    for (const QString& name : names)
        needs.push_back(metrics.horizontalAdvance(name));
    // The names shorten by whole characters and the widths of the parts need not add up to the
    // whole's: the room is corrected by what is left over or missing, and the widest that fits kept.
    QString best;
    int bestWidth = -1;
    for (int room = width - words, tries = 0; tries < 6; ++tries) {
        const QString shown = joined(pattern, shortened(metrics, names, needs, room));
        const int used = metrics.horizontalAdvance(shown);
        if (used <= width && used > bestWidth) {
            best = shown;
            bestWidth = used;
        }
        if (used == width)
            break;
        room += width - used;
    }
    // Where even the words take more than the room, the end goes.
    if (bestWidth < 0) {
        QStringList marks;
        for (int i = 0; i < names.size(); ++i)
            marks << kEllipsis;
        return metrics.elidedText(joined(pattern, marks), Qt::ElideRight, width);
    }
    return best;
}

FittedLabel::FittedLabel() { setTextFormat(Qt::PlainText); }

void FittedLabel::setNamed(const Text& text)
{
    m_text.pattern = text.pattern;
    m_text.names.clear();
    for (const QString& name : text.names)
        m_text.names << PlainText::shown(name);
    // Rich text, so that the toolkit never guesses markup in a name: the name shows as typed.
    setToolTip(QStringLiteral("<p>%1</p>").arg(PlainText::escaped(m_text.whole())));
    updateGeometry();
    // The room the layout gives the new text, before the text is fitted into it.
    if (QWidget* parent = parentWidget(); parent && parent->layout())
        parent->layout()->activate();
    fit();
}

void FittedLabel::setWhole(const QString& text) { setNamed(Text{text, {}}); }

void FittedLabel::fit()
{
    const int room = contentsRect().width() - 2 * margin();
    setText(PlainText::shown(m_text.fitted(fontMetrics(), room)));
}

QSize FittedLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    const int width = fontMetrics().horizontalAdvance(PlainText::shown(m_text.whole())) + m.left() + m.right()
                      + 2 * margin();
    return QSize(width, QLabel::sizeHint().height());
}

QSize FittedLabel::minimumSizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(QChar(0x2026)), QLabel::minimumSizeHint().height());
}

void FittedLabel::resizeEvent(QResizeEvent* e)
{
    QLabel::resizeEvent(e);
    fit();
}

// A new font size, from the program's style, changes what fits.
void FittedLabel::changeEvent(QEvent* e)
{
    QLabel::changeEvent(e);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
        fit();
}
