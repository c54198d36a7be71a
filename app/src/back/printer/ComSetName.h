#pragma once

#include "back/printer/ComCmd.h"

#include <QString>

// Stores a new name on the printer's board; the name query that follows reads it back.
class ComSetName : public ComCmd
{
public:
    explicit ComSetName(const QString& name) : m_name(name) {}
    ComRet* exec(com::Com* transport) override;

private:
    ComRet m_ret;
    QString m_name;
};
