#include "widgets/Ip4Edit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>

namespace {

constexpr int kOctetTop = 255;
constexpr int kPortTop = 65535;

int decimalDigits(int value) { return QString::number(value).size(); }

} // namespace

_Ip4PartEdit::_Ip4PartEdit(int bottom, int top) : m_validator(bottom, top, nullptr)
{
    setAlignment(Qt::AlignCenter);
    setFrame(false);
    setMaximumWidth(12 * decimalDigits(top) + 4);
    setValidator(&m_validator);
    connect(this, &QLineEdit::textEdited, this, &_Ip4PartEdit::onTextEdited);
}

void _Ip4PartEdit::setText(const QString& s)
{
    QString copy = s;
    int pos = 0;
    if (m_validator.validate(copy, pos) == QValidator::Acceptable)
        QLineEdit::setText(s);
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

int _Ip4PartEdit::topDigits() const { return decimalDigits(m_validator.top()); }

// The field is full when no further digit could keep it in range.
void _Ip4PartEdit::onTextEdited(const QString& text)
{
    if (text.size() == topDigits() || text.toInt() > m_validator.top() / 10)
        emit textFinished();
    m_sepAdvance = true;
}

void _Ip4PartEdit::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Comma:
    case Qt::Key_Period:
        if (m_sepAdvance && !QLineEdit::text().isEmpty())
            emit textFinished();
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

Ip4Edit::Ip4Edit(const QString& ip, const QString& port)
    : m_parts{{0, kOctetTop}, {0, kOctetTop}, {0, kOctetTop}, {0, kOctetTop}}, m_port(0, kPortTop)
{
    setIp(ip);
    m_port.setText(port);
    setupLayout();
    connectEvent();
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
        .arg(m_parts[0].QLineEdit::text(), m_parts[1].QLineEdit::text(), m_parts[2].QLineEdit::text(),
             m_parts[3].QLineEdit::text());
}

QString Ip4Edit::port() const { return m_port.QLineEdit::text(); }

QString Ip4Edit::text() const { return ip() + QLatin1Char(':') + port(); }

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
}
