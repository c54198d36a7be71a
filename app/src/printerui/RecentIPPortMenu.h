#pragma once

#include "widgets/RecentMenu.h"

// The printer addresses ("a.b.c.d:port") connected to lately, newest on top; choosing one
// opens the connect dialog with it.
class RecentIPPortMenu : public RecentMenu
{
    Q_OBJECT

public:
    explicit RecentIPPortMenu(QWidget* parent);

public slots:
    void addIpPort(const QString& ipPort);
    void clearIpPort();

signals:
    void ipPortClicked(const QString& ipPort);

protected:
    void onChosen(const QString& ipPort) override;
};
