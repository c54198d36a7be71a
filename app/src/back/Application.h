#pragma once

#include <QApplication>

// The application object; it adds the platform's open-document event, by which the
// desktop hands a file to the running program.
class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int& argc, char** argv);

protected:
    bool event(QEvent* event) override;
};
