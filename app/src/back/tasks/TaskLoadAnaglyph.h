#pragma once

#include "back/tasks/TaskBase.h"

#include "AnaglyphParam.h"

#include <QImage>
#include <QString>

#include <memory>

// Turns a picture into one relief model.
class TaskLoadAnaglyph : public TaskBase
{
public:
    // Takes the caller's picture without copying it; the caller's image is empty afterwards.
    void setArgs(QImage& image, const QString& name, const graph::AnaglyphParam& param);

    bool changesScene() const override;
    QString description() const override;
    void run() override;

private:
    std::unique_ptr<QImage> m_image; // null between a run and the next setArgs
    QString m_name;
    graph::AnaglyphParam m_param;
};
