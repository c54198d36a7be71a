/*
 * Checks that an error box still gets its words when the text lookup itself throws. One test
 * passes each kind of exception to lastResortText twice, with the default lookup and with
 * brokenTable; the other calls tryTs and textOr directly.
 */
#include "TestApp.h"

#include "back/LastResort.h"
#include "back/TextMgr.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

namespace {

// What tryTs gives when building the text table itself fails.
QString brokenTable(TextId, const char* fallback)
{
    return textOr([]() -> QString { throw std::bad_alloc(); }, fallback);
}

// A subclass with its own message must show that message, not the out-of-memory text a plain
// std::bad_alloc gets.
struct DerivedBadAlloc : std::bad_alloc
{
    const char* what() const noexcept override { return "pool exhausted"; }
};

} // namespace

TEST(LastResort, BoxTextsByExceptionKind)
{
    testApp();
    const std::bad_alloc oom;
    const DerivedBadAlloc derived;
    const std::runtime_error runtime("disk gone");
    struct Case
    {
        // Null means no std::exception is at hand, which must give the unknown-error text.
        const std::exception* e;
        QString text;
        QString fallbackText;
    };
    const Case cases[] = {
        {&oom, "Out of memory!", "out of memory"},
        {&derived, "pool exhausted", "pool exhausted"},
        {&runtime, "disk gone", "disk gone"},
        {nullptr, "Unknown error!", "unknown error"},
    };
    for (const Case& c : cases) {
        const LastResortText box = lastResortText(c.e);
        EXPECT_EQ(box.title, "Error");
        EXPECT_EQ(box.text, c.text);
        const LastResortText fallback = lastResortText(c.e, brokenTable);
        EXPECT_EQ(fallback.title, "error");
        EXPECT_EQ(fallback.text, c.fallbackText);
    }
}

TEST(LastResort, TryTsFallsBackOnAnyFailure)
{
    testApp();
    EXPECT_EQ(tryTs(TextId{10}, "error"), TextMgr::ts(TextId{10}));
    // An int is no std::exception, so catching only that type would let it escape.
    EXPECT_EQ(textOr([]() -> QString { throw 3; }, "unknown error"), "unknown error");
    // A null fallback must yield an empty string.
    EXPECT_EQ(textOr([]() -> QString { throw std::bad_alloc(); }, nullptr), QString());
    EXPECT_EQ(textOr([] { return QStringLiteral("x"); }, "y"), "x");
}
