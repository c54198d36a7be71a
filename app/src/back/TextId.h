#pragma once

// Identifier of a user-interface text: the index of its entry in the text table. The
// entries are known by number (TextId{592}), so the enumeration names none of them.
enum TextId : int
{
};

constexpr int kTextCount = 970;
