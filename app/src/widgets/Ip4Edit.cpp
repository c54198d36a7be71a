#include "widgets/Ip4Edit.h"

#include "back/TextMgr.h"
#include "widgets/EntryRefusal.h"
#include "widgets/FieldNote.h"
#include "widgets/NumberRule.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QVector>

#include <algorithm>

namespace {

constexpr int kOctetTop = 255;
constexpr int kPortBottom = 1;
constexpr int kPortTop = 65535;

// An address and a port are written in ASCII digits in every language, as printers and the
// network write them: the parts write them so and name their ranges so, and read digits of any
// script as the ASCII digits they stand for.
std::unique_ptr<IntValidator> validatorOf(int bottom, int top, bool port)
{
    std::unique_ptr<IntValidator> v;
    if (port)
        v = std::make_unique<IntValidator>(bottom, top, nullptr);
    else
        v = std::make_unique<IpValidator>(bottom, top, nullptr);
    QLocale ascii = QLocale::c();
    ascii.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    v->setLocale(ascii);
    return v;
}

int decimalDigits(int value) { return QString::number(value).size(); }

// A field's text read as its number, so that leading zeros are not taken as another notation
// further on, in digits of any script; what is no number stays as it is.
QString asNumber(const QString& text)
{
    bool ok = false;
    const int value = NumberRule::plain(text).toInt(&ok, 10);
    return ok ? QString::number(value) : text;
}

// The standard menu's Paste: it carries no name, only its text and keys.
bool isPasteAction(const QAction* action)
{
    return action->text().endsWith(QLatin1Char('\t') + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText));
}

} // namespace

_Ip4PartEdit::_Ip4PartEdit(int bottom, int top, bool port)
    : m_port(port), m_validator(validatorOf(bottom, top, port))
{
    setAlignment(Qt::AlignCenter);
    setFrame(false);
    setMaximumWidth(12 * decimalDigits(top) + 4);
    setValidator(m_validator.get());
    if (port)
        EntryRefusal::watch(this, [this] { return refusal(QLineEdit::text()); });
    connect(this, &QLineEdit::textEdited, this, &_Ip4PartEdit::onTextEdited);
    connect(this, &QLineEdit::inputRejected, this, &_Ip4PartEdit::showRefusal);
}

void _Ip4PartEdit::showRefusal()
{
    if (!m_note) {
        m_note = std::make_unique<QLabel>(nullptr, Qt::ToolTip);
        m_note->setForegroundRole(QPalette::ToolTipText);
        m_note->setBackgroundRole(QPalette::ToolTipBase);
        m_note->setAutoFillBackground(true);
        m_note->setMargin(3);
        m_noteTime.setSingleShot(true);
        connect(&m_noteTime, &QTimer::timeout, m_note.get(), &QWidget::hide);
    }
    m_note->setText(TextMgr::ts(TextId{774}).arg(m_validator->text(m_validator->bottom()),
                                                 m_validator->text(m_validator->top())));
    m_note->adjustSize();
    m_note->move(mapToGlobal(QPoint(0, height())));
    m_note->show();
    m_noteTime.start(3000);
}

void _Ip4PartEdit::setText(const QString& s)
{
    if (accepts(s))
        QLineEdit::setText(NumberRule::plain(s));
}

bool _Ip4PartEdit::accepts(const QString& s) const
{
    if (m_port)
        return refusal(s).isEmpty();
    QString copy = s;
    int pos = 0;
    return m_validator->validate(copy, pos) == QValidator::Acceptable;
}

// A port is a number of digits of any script, leading zeros allowed: "80.8" and "1,500" name no
// port, though other number fields read them as numbers.
QString _Ip4PartEdit::refusal(const QString& text) const
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    const QString range = m_validator->refusal(QString());
    if (text.trimmed().isEmpty())
        return range;
    if (!digits.match(NumberRule::plain(text).trimmed()).hasMatch())
        return TextMgr::ts(TextId{775}).arg(text.trimmed(), range);
    return m_validator->refusal(text);
}

// The click that refused the entry as it left the field gets the refusal for an answer, and
// so does every action until the user types another port.
bool _Ip4PartEdit::take(int& value)
{
    if (FieldNote::refusedByThisClick(this) || FieldNote::refusedStill(this))
        return false;
    const QString refused = refusal(QLineEdit::text());
    if (!refused.isEmpty()) {
        EntryRefusal::refuse(this, refused);
        return false;
    }
    value = NumberRule::plain(QLineEdit::text()).trimmed().toInt();
    EntryRefusal::hold(this);
    QLineEdit::setText(QString::number(value));
    return true;
}

void _Ip4PartEdit::curInHead()
{
    setFocus(Qt::OtherFocusReason);
    setCursorPosition(0);
    m_sepAdvance = true;
}

void _Ip4PartEdit::curInLast()
{
    setFocus(Qt::OtherFocusReason);
    setCursorPosition(QLineEdit::text().size());
    m_sepAdvance = true;
}

void _Ip4PartEdit::select()
{
    setFocus(Qt::OtherFocusReason);
    selectAll();
    m_sepAdvance = false;
}

int _Ip4PartEdit::topDigits() const { return decimalDigits(m_validator->top()); }

// The field is full when no further digit could keep it in range.
void _Ip4PartEdit::onTextEdited(const QString& text)
{
    if (text.size() == topDigits() || NumberRule::plain(text).toInt() > m_validator->top() / 10)
        emit textFinished();
    m_sepAdvance = true;
}

bool _Ip4PartEdit::passAddress(const QString& text)
{
    static const QRegularExpression separator(QStringLiteral("[.:]"));
    if (!text.contains(separator))
        return false;
    emit addressPasted(text);
    return true;
}

void _Ip4PartEdit::keyPressEvent(QKeyEvent* e)
{
    if (e->matches(QKeySequence::Paste) && passAddress(QGuiApplication::clipboard()->text())) {
        e->accept();
        return;
    }
    switch (e->key()) {
    case Qt::Key_Colon:
    case Qt::Key_Comma:
    case Qt::Key_Period:
        if (!m_port) {
            // In a part, a separator moves on and is not a key for the field.
            if (e->key() == Qt::Key_Colon)
                emit curToPort();
            else if (m_sepAdvance && !QLineEdit::text().isEmpty())
                emit textFinished();
            m_sepAdvance = true;
            e->accept();
            return;
        }
        // The ':' typed out of habit as the port was entered by a jump; any other is the entry's.
        if (e->key() == Qt::Key_Colon && !m_sepAdvance) {
            m_sepAdvance = true;
            e->accept();
            return;
        }
        break;
    case Qt::Key_Home:
        emit curToHome();
        break;
    case Qt::Key_End:
        emit curToEnd();
        break;
    case Qt::Key_Left:
        if (cursorPosition() == 0)
            emit curToPre();
        break;
    case Qt::Key_Right:
        if (cursorPosition() == QLineEdit::text().size())
            emit curToNext();
        break;
    default:
        break;
    }
    m_sepAdvance = true;
    QLineEdit::keyPressEvent(e);
}

// The menu's Paste shares out an address like the keyboard's.
void _Ip4PartEdit::contextMenuEvent(QContextMenuEvent* e)
{
    QPointer<QMenu> menu = createStandardContextMenu();
    for (QAction* action : menu->actions()) {
        if (!isPasteAction(action))
            continue;
        action->disconnect(this);
        connect(action, &QAction::triggered, this, [this] {
            if (!passAddress(QGuiApplication::clipboard()->text()))
                paste();
        });
    }
    menu->exec(e->globalPos());
    delete menu;
}

Ip4Edit::Ip4Edit(const QString& ip, const QString& port)
    : m_parts{{0, kOctetTop}, {0, kOctetTop}, {0, kOctetTop}, {0, kOctetTop}},
      m_port(kPortBottom, kPortTop, true)
{
    setIp(ip);
    m_port.setText(port);
    translate();
    setupLayout();
    connectEvent();
}

// The port is named in what is told about it, as the address label reads it: the separator
// before it is no name.
void Ip4Edit::translate() { m_port.setAccessibleName(TextMgr::ts(TextId{909})); }

void Ip4Edit::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        translate();
    QLineEdit::changeEvent(e);
}

void Ip4Edit::setIp(const QString& ip)
{
    const QStringList pieces = ip.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (pieces.size() != 4)
        return;
    for (int i = 0; i < 4; ++i)
        m_parts[i].setText(pieces[i]);
}

void Ip4Edit::setPort(const QString& port) { m_port.setText(port); }

void Ip4Edit::setText(const QString& text)
{
    const QStringList pieces = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (pieces.size() != 4)
        return;
    const QStringList last = pieces[3].split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (last.size() != 2)
        return;
    for (int i = 0; i < 3; ++i)
        m_parts[i].setText(pieces[i]);
    m_parts[3].setText(last[0]);
    m_port.setText(last[1]);
}

QString Ip4Edit::ip() const
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(asNumber(m_parts[0].QLineEdit::text()), asNumber(m_parts[1].QLineEdit::text()),
             asNumber(m_parts[2].QLineEdit::text()), asNumber(m_parts[3].QLineEdit::text()));
}

QString Ip4Edit::port() const { return asNumber(m_port.QLineEdit::text()); }

QString Ip4Edit::text() const { return ip() + QLatin1Char(':') + port(); }

bool Ip4Edit::takePort(int& port) { return m_port.take(port); }

void Ip4Edit::onAddressPasted(int field, const QString& text)
{
    const QStringList hostPort = text.trimmed().split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (hostPort.size() > 2)
        return;
    QVector<QPair<_Ip4PartEdit*, QString>> pieces;
    if (!hostPort[0].isEmpty()) {
        const QStringList parts = hostPort[0].split(QLatin1Char('.'), Qt::KeepEmptyParts);
        const int first = parts.size() == 4 ? 0 : std::min(field, 4);
        if (first + parts.size() > 4)
            return;
        for (int i = 0; i < parts.size(); ++i)
            pieces.append({&m_parts[first + i], parts[i].trimmed()});
    }
    if (hostPort.size() == 2)
        pieces.append({&m_port, hostPort[1].trimmed()});
    for (const auto& piece : pieces) {
        if (!piece.first->accepts(piece.second))
            return;
    }
    for (const auto& piece : pieces)
        piece.first->setText(piece.second);
    if (!pieces.isEmpty())
        pieces.last().first->curInLast();
}

// A line edit asks for a width of its own text; this one must fit its fields, or a narrow
// form squeezes them and cuts digits off.
QSize Ip4Edit::minimumSizeHint() const
{
    return QLineEdit::minimumSizeHint().expandedTo(QSize(layout()->sizeHint().width(), 0));
}

QSize Ip4Edit::sizeHint() const { return QLineEdit::sizeHint().expandedTo(minimumSizeHint()); }

// The separators are part of the address notation, the same in every language.
void Ip4Edit::setupLayout()
{
    setStyleSheet(QStringLiteral("QLabel{background-color:rgba(255,255,255,0)}"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < 4; ++i) {
        layout->addWidget(&m_parts[i]);
        layout->addWidget(new QLabel(i < 3 ? QStringLiteral(".") : QStringLiteral(":")));
    }
    layout->addWidget(&m_port);
}

void Ip4Edit::connectEvent()
{
    _Ip4PartEdit* fields[5] = {&m_parts[0], &m_parts[1], &m_parts[2], &m_parts[3], &m_port};
    for (int i = 1; i < 5; ++i)
        connect(fields[i], &_Ip4PartEdit::curToHome, fields[0], &_Ip4PartEdit::curInHead);
    for (int i = 0; i < 4; ++i)
        connect(fields[i], &_Ip4PartEdit::curToEnd, fields[4], &_Ip4PartEdit::curInLast);
    for (int i = 0; i < 4; ++i)
        connect(fields[i], &_Ip4PartEdit::curToNext, fields[i + 1], &_Ip4PartEdit::curInHead);
    for (int i = 1; i < 5; ++i)
        connect(fields[i], &_Ip4PartEdit::curToPre, fields[i - 1], &_Ip4PartEdit::curInLast);
    for (int i = 0; i < 4; ++i)
        connect(fields[i], &_Ip4PartEdit::textFinished, fields[i + 1], &_Ip4PartEdit::select);
    for (int i = 0; i < 4; ++i)
        connect(fields[i], &_Ip4PartEdit::curToPort, fields[4], &_Ip4PartEdit::select);
    for (int i = 0; i < 5; ++i)
        connect(fields[i], &_Ip4PartEdit::addressPasted, this, [this, i](const QString& text) { onAddressPasted(i, text); });
}
