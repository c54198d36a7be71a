#pragma once

#include "Com.h"

#include <QString>

#include <map>
#include <mutex>

// The homing or moving of this program that a lost link may have left running, by printer: the
// next link to that printer stops it before anything else where it can still run and the printer
// still reads it. Kept for the program's life; safe from every connection's thread.
class LeftMotions
{
public:
    // `printer`: the printer's identity, or how the user knows it where it reports none.
    void note(const QString& printer, const com::Com::AskedMotion& left);
    // What was left for `printer`, forgotten as it is taken (kinds 0: nothing).
    com::Com::AskedMotion take(const QString& printer);
    // The seconds, rounded up, a motion left may still run; 0 once its time is over.
    static int secondsLeft(const com::Com::AskedMotion& left);

private:
    std::mutex m_mutex;
    std::map<QString, com::Com::AskedMotion> m_left;
};
