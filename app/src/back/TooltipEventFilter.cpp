#include "back/TooltipEventFilter.h"

#include "back/TextMgr.h"

#include <QEvent>
#include <QTextDocument>
#include <QWidget>

bool TooltipEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTipChange && !TextMgr::keepsPlainText(TextMgr::currentLanguage())) {
        // Setting the tip raises this event again; the rich tip then stays as it is.
        if (QWidget* widget = qobject_cast<QWidget*>(watched)) {
            const QString tip = widget->toolTip();
            if (!tip.isEmpty() && !Qt::mightBeRichText(tip))
                widget->setToolTip(QStringLiteral("<FONT COLOR=black>") + tip + QStringLiteral("</FONT>"));
        }
    }
    return QObject::eventFilter(watched, event);
}
