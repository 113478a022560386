#include "common/AsciiText.h"

#include <gtest/gtest.h>
#include <string>

TEST(AsciiText, SameTextLowersOnlyAToZ) {
    struct Case {
        std::string a, b;
        bool same;
    };
    const Case cases[] = {
        {"", "", true},
        {"Motorola", "motorola", true},
        {"TEXTBLOCKSIZE", "TextBlockSize", true},
        {"true", "TRUE", true},
        {"true", "true ", false},
        {"true", "tru", false},
        {"File", "Fil", false},
        // '@' and '[' lie beside 'A' and 'Z'; '`' and '{' beside 'a' and 'z'.
        {"@", "`", false},
        {"[", "{", false},
        {"A", "a", true},
        {"Z", "z", true},
        // Letters outside ASCII keep their case, whatever the locale: "À"
        // and "à" in Latin-1 and in UTF-8, and the Kelvin sign is no K.
        {"\xC0", "\xE0", false},
        {"\xC3\x80", "\xC3\xA0", false},
        {"\xE2\x84\xAA", "k", false},
        {std::string("a\0b", 3), std::string("A\0B", 3), true},
        {std::string("a\0b", 3), "ab", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SameText(c.a, c.b), c.same) << "SameText(\"" << c.a << "\", \"" << c.b << "\")";
        EXPECT_EQ(SameText(c.b, c.a), c.same) << "SameText(\"" << c.b << "\", \"" << c.a << "\")";
    }
}
