/*
 * Takes over a picture, has GraphMgr turn it into a model on the task thread, and reports a
 * nonzero result as an error with that code in its message.
 */
#include "back/tasks/TaskLoadAnaglyph.h"

#include "back/DocumentTaskText.h"
#include "back/GraphMgr.h"
#include "back/TextMgr.h"

namespace {
const TextId kConverting{194};
const TextId kConvertFailed{528};
} // namespace

void TaskLoadAnaglyph::setArgs(QImage& image, const QString& name, const graph::AnaglyphParam& param)
{
    // Swapping with a new null image leaves the caller a null one, not an earlier picture.
    m_image = std::make_unique<QImage>();
    m_image->swap(image);
    m_name = name;
    m_param = param;
}

bool TaskLoadAnaglyph::changesScene() const
{
    return true;
}

QString TaskLoadAnaglyph::description() const
{
    return TextMgr::ts(kConverting);
}

void TaskLoadAnaglyph::run()
{
    // Stands in when no picture is held, so the pointer is never dereferenced while null.
    const QImage none;
    const int result = Singleton<GraphMgr>::instance()->loadAnaglyphImage(
        m_image ? *m_image : none, m_name, m_param);
    if (result != 0)
        emit errored(TaskError{TaskError::LoadAnaglyph, documentTaskMessage(kConvertFailed, result)});
    // A picture can be large; the model made from it is all that is needed now.
    m_image.reset();
}
