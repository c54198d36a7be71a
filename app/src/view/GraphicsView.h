#pragma once

#include <QGLFormat>
#include <QGraphicsView>
#include <QStringList>

class GraphicsScene;

// The 3D view: an OpenGL viewport showing the one GraphicsScene, kept the size of the
// window. Its context is shared with the task thread, which it starts. Files dropped on it
// are opened when the current user-interface mode accepts them. Once its context cannot be
// made current, the view draws nothing more and the user is told once; the rest of the
// window, saving included, goes on.
class GraphicsView : public QGraphicsView
{
public:
    GraphicsView();

    // The format of the view's context.
    static QGLFormat glFormat();

    GraphicsScene* graphicsScene() const { return m_scene; }

protected:
    bool viewportEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void tellContextLost();

    QStringList m_dropFiles; // the accepted local files of the drag over the view
    GraphicsScene* m_scene = nullptr; // lives as long as the process
};
