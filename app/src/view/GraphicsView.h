#pragma once

#include <QGraphicsView>
#include <QStringList>

class GraphicsScene;

// The 3D view: an OpenGL viewport showing the one GraphicsScene, kept the size of the
// window. Its context is shared with the task thread, which it starts. Files dropped on it
// are opened when the current user-interface mode accepts them.
class GraphicsView : public QGraphicsView
{
public:
    GraphicsView();

    GraphicsScene* graphicsScene() const { return m_scene; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    QStringList m_dropFiles; // the accepted local files of the drag over the view
    GraphicsScene* m_scene = nullptr; // lives as long as the process
};
