/*
 * Checks the way from a template text to a relative output path. Template::parse() splits the text
 * into segments of literals and tokens or reports the first fault, and output_path() fills the
 * segments from TemplateValues. sanitize_component() is tested alone for the rules a single file
 * name must meet, and rendered paths are held to the same rules. The last test puts awkward texts
 * into all text values at once and checks that the path keeps its shape.
 */
#include "core/export/template.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace sondrel {
namespace {

namespace fs = std::filesystem;

// The order matters: error messages quote this list, and token_list() must return exactly the same
// text.
const std::string kTokens =
    "{albumartist} {artist} {album} {year} {disc} {discprefix} {track} {title} {side} {position} "
    "{label} {catno} {ext}";
const std::string kNotRelative = "template must be a relative path inside the output folder";

TemplateValues sample_values() {
    TemplateValues v;
    v.albumartist = "The Band";
    v.artist = "Guest";
    v.album = "First Light";
    v.title = "Opening";
    v.side = "B";
    v.position = "B2";
    v.ext = "flac";
    v.label = "Label";
    v.catno = "CAT 001";
    v.year = 1979;
    v.disc = 2;
    v.disc_count = 2;
    v.track = 7;
    return v;
}

// A parse error comes back as text, so a faulty template shows up as a readable mismatch and the
// empty result is never dereferenced.
std::string render(std::string_view text, const TemplateValues& values) {
    auto parsed = Template::parse(text);
    if (!parsed) return "parse error: " + parsed.error().message();
    return output_path(*parsed, values).string();
}

TEST(TemplateParse, ReportsTheFirstFault) {
    struct Row {
        std::string text;
        std::string message;
    };
    // Blank means Unicode blanks too, such as U+3000. Segments are judged without their outer
    // blanks, so " .. " is refused like "..", and a trailing slash counts as an empty last
    // segment. A brace is unclosed if a slash or another '{' comes before its '}'. Token names
    // must match exactly, in case and blanks.
    const std::vector<Row> rows = {
        {"", "template is empty"},
        {" \t\u3000", "template is empty"},
        {"/{album}", kNotRelative},
        {"\\{album}", kNotRelative},
        {"C:{title}", kNotRelative},
        {"a:{title}", kNotRelative},
        {"{album}//{title}", kNotRelative},
        {"{album}/./{title}", kNotRelative},
        {"{album}/../{title}", kNotRelative},
        {"{album}\\ .. \\{title}", kNotRelative},
        {"{album}/", kNotRelative},
        {"{album}/   /{title}", kNotRelative},
        {"..", kNotRelative},
        {"{title", "unclosed '{' in template"},
        {"{{title}}", "unclosed '{' in template"},
        {"{album}/x{", "unclosed '{' in template"},
        {"{}", "unknown token {}; valid tokens: " + kTokens},
        {"{Title}", "unknown token {Title}; valid tokens: " + kTokens},
        {"{ title }", "unknown token { title }; valid tokens: " + kTokens},
        // Left to right: the unknown token comes before the bad segment.
        {"{nope}/../{title", "unknown token {nope}; valid tokens: " + kTokens},
        {"{title/x}", "unclosed '{' in template"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        auto parsed = Template::parse(row.text);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(fmt_template_error(parsed.error()), row.message);
    }
    EXPECT_EQ(token_list(), kTokens);
}

TEST(TemplateParse, SplitsIntoSegmentsOfLiteralsAndTokens) {
    // A lone '}' is plain text, and a backslash (written twice in the literal) separates segments
    // just as a slash does.
    auto parsed = Template::parse("}{title}\\a{disc}b.{ext}");
    ASSERT_TRUE(parsed);
    const std::vector<std::vector<TemplatePiece>> expected = {
        {std::string("}"), TemplateToken::Title},
        {std::string("a"), TemplateToken::Disc, std::string("b."), TemplateToken::Ext},
    };
    EXPECT_EQ(parsed->segments(), expected);
}

TEST(TemplateRender, GivesEveryTokenItsText) {
    const TemplateValues values = sample_values();
    // The template's own literals are cleaned as well: each '|' turns into '_'. The track number
    // is padded to two digits, 7 to 07, but the disc number is not.
    EXPECT_EQ(render("{albumartist}|{artist}|{album}|{year}|{disc}|{discprefix}|{track}|{title}|"
                     "{side}|{position}|{label}|{catno}|{ext}",
                     values),
              "The Band_Guest_First Light_1979_2_2-_07_Opening_B_B2_Label_CAT 001_flac");
    EXPECT_EQ(render("{albumartist}/{year} - {album}/{discprefix}{track} {title}.{ext}", values),
              "The Band/1979 - First Light/2-07 Opening.flac");

    struct Row {
        const char* name;
        std::function<void(TemplateValues&)> change;
        std::string text;
        std::string expected;
    };
    // The disc prefix is empty unless there is more than one disc; a segment left empty by it
    // becomes "_", so no folder level disappears. Missing and blank values both read "Unknown",
    // while a value with some text keeps its outer blanks, as in "[ x ]".
    const std::vector<Row> rows = {
        {"one disc",
         [](TemplateValues& v) {
             v.disc_count = 1;
             v.disc = 1;
         },
         "{discprefix}{track}", "07"},
        {"no disc count", [](TemplateValues& v) { v.disc_count = 0; }, "{discprefix}{track}", "07"},
        {"prefix alone", [](TemplateValues& v) { v.disc_count = 1; }, "{discprefix}/{title}",
         "_/Opening"},
        {"three digits", [](TemplateValues& v) { v.track = 123; }, "{track}", "123"},
        {"two digits", [](TemplateValues& v) { v.track = 12; }, "{track}", "12"},
        {"blank title", [](TemplateValues& v) { v.title = " \u00a0"; }, "{title}", "Unknown"},
        {"untrimmed title", [](TemplateValues& v) { v.title = " x "; }, "[{title}]", "[ x ]"},
        {"blank artists",
         [](TemplateValues& v) {
             v.albumartist = "";
             v.artist = "\t";
         },
         "{albumartist} {artist}", "Unknown Unknown"},
        {"blank album side position", [](TemplateValues& v) { v.album = v.side = v.position = ""; },
         "{album} {side} {position}", "Unknown Unknown Unknown"},
        {"no label",
         [](TemplateValues& v) {
             v.label.reset();
             v.catno = " ";
         },
         "{label} {catno}", "Unknown Unknown"},
        {"no year", [](TemplateValues& v) { v.year.reset(); }, "{year}", "Unknown"},
        {"extension as given", [](TemplateValues& v) { v.ext = "wav"; }, "x.{ext}", "x.wav"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TemplateValues changed = sample_values();
        row.change(changed);
        EXPECT_EQ(render(row.text, changed), row.expected);
    }
}

TEST(SanitizeComponent, MakesSafeNames) {
    struct Row {
        std::string text;
        std::string expected;
    };
    // Forbidden and control characters become one '_' each, even U+0080, which takes two bytes.
    // Leading blanks go, as do trailing dots and blanks, but a leading dot stays; if nothing is
    // left, the name is "_". Trimming comes before the check for Windows device names, so "CON ."
    // ends as "CON_". The added '_' goes before the first dot, because Windows reserves such a
    // name with an extension too. An invalid byte becomes U+FFFD.
    const std::vector<Row> rows = {
        {"What?", "What_"},
        {"...", "_"},
        {"", "_"},
        {"  . ", "_"},
        {"a\"*/:<>?\\|b", "a_________b"},
        {"tab\there\x7f\xc2\x80\xc2\x9f\xc2\xa0", "tab_here___\xc2\xa0"},
        {"  lead. .", "lead"},
        {".hidden", ".hidden"},
        {"Caf\u00e9 \u65e5\u672c", "Caf\u00e9 \u65e5\u672c"},
        {"AUX", "AUX_"},
        {"nul.txt", "nul_.txt"},
        {"Com1.tar.gz", "Com1_.tar.gz"},
        {"lpt9", "lpt9_"},
        {"COM10", "COM10"},
        {"LPT0", "LPT0"},
        {"CONSOLE", "CONSOLE"},
        {"CON .", "CON_"},
        {"bad\xff", "bad\xef\xbf\xbd"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(sanitize_component(row.text), row.expected);
    }
    EXPECT_EQ(render("{title}.{ext}",
                     [] {
                         TemplateValues v = sample_values();
                         v.title = "AUX";
                         return v;
                     }()),
              "AUX_.flac");
}

TEST(SanitizeComponent, CutsLongNamesKeepingAShortExtension) {
    const std::string stem_300(295, 'a');
    // The limit is 200 bytes, extension included: 195 for the stem and 5 for ".flac".
    EXPECT_EQ(sanitize_component(stem_300 + ".flac"), std::string(195, 'a') + ".flac");

    // "é" is two bytes; the 195th byte falls inside one, so the cut moves back a byte.
    std::string accented = std::string(194, 'a');
    for (int i = 0; i < 60; ++i) accented += "\u00e9";
    EXPECT_EQ(sanitize_component(accented + ".flac"), std::string(194, 'a') + ".flac");

    const std::string long_extension = "." + std::string(19, 'x');
    const std::string with_long_extension = std::string(281, 'b') + long_extension;
    // Twenty bytes with its dot is too long to be kept as an extension, so the name is simply cut
    // at 200.
    EXPECT_EQ(sanitize_component(with_long_extension), with_long_extension.substr(0, 200));

    std::string wide;
    for (int i = 0; i < 100; ++i) wide += "\u65e5";  // three bytes each
    std::string cut = sanitize_component(wide);
    // Byte 200 falls inside the 67th character, so the cut moves back to 66 * 3 = 198.
    EXPECT_EQ(cut.size(), 198u);
    EXPECT_EQ(cut, wide.substr(0, 198));

    EXPECT_EQ(sanitize_component(std::string(200, 'c')), std::string(200, 'c'));
    // A cut that ends in dots or blanks loses them too.
    EXPECT_EQ(sanitize_component(std::string(198, 'd') + ". " + std::string(50, 't')),
              std::string(198, 'd'));
    // Here ". tail" is short enough to count as an extension: its 6 bytes stay and the stem gives
    // way, 194 + 6 = 200.
    EXPECT_EQ(sanitize_component(std::string(199, 'd') + ". tail"),
              std::string(194, 'd') + ". tail");
}

TEST(TemplateRender, HostileTextsStayInsideTheOutputFolder) {
    const std::vector<std::string> hostile = {
        "..",
        "../../etc/passwd",
        "/etc/passwd",
        "\\\\server\\share",
        "C:\\Windows",
        ".",
        "a/../../b",
        "\n",
        std::string("nul\0byte", 8),
        "....//....//",
        " .. ",
        "~/.ssh/x",
        "\x1b[31mred",
        "$(rm -rf ~)",
        "con",
        std::string(500, '.') + "/x",
    };
    const fs::path out = "/music/out";
    // Side and position share a segment so that two harmless-looking dots can meet: "." twice
    // makes "..", which only cleaning the joined text catches.
    auto parsed = Template::parse(
        "{albumartist}/{artist}/{album}/{side}{position}/{label}/{catno}/{title}.{ext}");
    ASSERT_TRUE(parsed);
    for (const std::string& text : hostile) {
        SCOPED_TRACE(text);
        TemplateValues values = sample_values();
        values.albumartist = values.artist = values.album = values.title = text;
        values.side = values.position = values.ext = text;
        values.label = values.catno = text;
        fs::path relative = output_path(*parsed, values);
        ASSERT_TRUE(relative.is_relative());
        std::size_t count = 0;
        for (const fs::path& part : relative) {
            ++count;
            const std::string name = part.string();
            EXPECT_FALSE(name.empty() || name == "." || name == "..") << name;
            // Where char is signed, UTF-8 bytes above 0x7F are negative and would fail this
            // comparison without the cast.
            for (char c : name) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << name;
        }
        // An equal count shows that no value added a separator or made a segment vanish.
        EXPECT_EQ(count, parsed->segments().size());
        // Normalising resolves any "..", so a path that climbed out would not come back unchanged.
        // This works on text alone; /music/out need not exist.
        const fs::path joined = (out / relative).lexically_normal();
        EXPECT_EQ(joined.lexically_relative(out), relative);
    }
}

}  // namespace
}  // namespace sondrel
