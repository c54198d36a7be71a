// What the user reads of a file an upload left on a printer, for each event and each way the file
// went: one text per event, with what went filled in, keeps every meaning it had.
#include "back/printer/LeftUploads.h"

#include "back/TextMgr.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

using Went = LeftUploads::Went;

LeftUploads::Left leftAs(Went went)
{
    LeftUploads::Left left{QStringLiteral("P"), "0:/user/f.gx"};
    left.sentWhole = went != Went::Part;
    left.whole = went == Went::Whole;
    return left;
}

// What the words must say of each way the file went, and what they must not.
struct WentMeaning
{
    Went went;
    const char* what;
    QStringList says;
    QStringList never;
};
const WentMeaning kWent[] = {
    {Went::Part, "part", {"the part of f.gx"}, {"sent whole", "turned down"}},
    {Went::Whole, "whole", {"f.gx, which an upload sent whole", "close the printer did not answer"},
     {"the part of", "turned down"}},
    {Went::WholeDeclined, "whole, turned down", {"f.gx, which an upload sent whole", "print was turned down"},
     {"the part of"}},
};

} // namespace

TEST(LeftUploads, EveryEventNamesWhatWentAndHowItIsSettled)
{
    // Each event's text, from what the program calls to tell it, and what it must say of every way.
    struct Event
    {
        const char* what;
        QString (*told)(Went went, const LeftUploads::Left& left);
        QStringList says;
        bool settlesAsWent; // names the closing fitting what went: emptied, save a whole file kept
    };
    static const QString state = QStringLiteral("the printer was in error");
    const Event events[] = {
        {"left until the next connection",
         [](Went w, const LeftUploads::Left&) {
             return LeftUploads::told(TextId{945}, w, QStringLiteral("f.gx"), LeftUploads::settling(w));
         },
         {"may still be open", "when the printer is connected again", "Do not print it"}, true},
        {"settled at the next connection",
         [](Went w, const LeftUploads::Left&) {
             return LeftUploads::told(TextId{946}, w, QStringLiteral("f.gx"), LeftUploads::settling(w, true));
         },
         {"Now that the printer is connected again"}, true},
        {"left untouched",
         [](Went w, const LeftUploads::Left&) { return LeftUploads::told(TextId{947}, w, QStringLiteral("f.gx"), state); },
         {"left untouched", "the printer was in error", "check it"}, false},
        {"closed, not emptied",
         [](Went w, const LeftUploads::Left&) { return LeftUploads::told(TextId{948}, w, QStringLiteral("f.gx"), state); },
         {"closed, but not emptied", "the printer was in error"}, false},
        {"state untold at the next connection",
         [](Went w, const LeftUploads::Left&) {
             return LeftUploads::told(TextId{949}, w, QStringLiteral("f.gx"), LeftUploads::settling(w));
         },
         {"did not tell what it was doing", "nothing was sent to close it"}, true},
        {"the next connection's close unanswered",
         [](Went, const LeftUploads::Left& left) {
             LeftUploads::Left unanswered = left;
             unanswered.closeUnanswered = true;
             return LeftUploads::untilClosedText(unanswered, QStringLiteral("f.gx"));
         },
         {"did not answer", "may still be open there"}, true},
        {"a printer of no identity",
         [](Went, const LeftUploads::Left& left) {
             LeftUploads::Left unknown = left;
             unknown.known = false;
             return LeftUploads::untilClosedText(unknown, QStringLiteral("f.gx"));
         },
         {"neither its serial number nor its MAC address", "no connection could close it"}, false},
    };
    for (const Event& event : events) {
        for (const WentMeaning& went : kWent) {
            SCOPED_TRACE(std::string(event.what) + ", " + went.what);
            const LeftUploads::Left left = leftAs(went.went);
            ASSERT_EQ(LeftUploads::wentOf(left), went.went);
            const QString told = event.told(went.went, left);
            EXPECT_FALSE(told.contains(QLatin1Char('%'))) << told.toStdString();
            for (const QString& says : event.says + went.says)
                EXPECT_TRUE(told.contains(says)) << says.toStdString() << " in: " << told.toStdString();
            for (const QString& never : went.never)
                EXPECT_FALSE(told.contains(never)) << never.toStdString() << " in: " << told.toStdString();
            if (!event.settlesAsWent)
                continue;
            // A whole file the user did not turn down may be wanted: closed, never emptied.
            const bool emptied = told.contains(QStringLiteral("closed and emptied"));
            EXPECT_EQ(emptied, went.went != Went::Whole) << told.toStdString();
        }
    }
}
