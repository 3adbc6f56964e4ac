// Writes the page's TypeScript types of the records the program and the page exchange, from the
// program's PageRecord tables, or checks that the page's file holds exactly them.
//   page_records_ts FILE           writes FILE
//   page_records_ts --check FILE   fails, saying how to write it again, when FILE differs

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "app/page_schema.hpp"

namespace sondrel {
namespace {

constexpr std::string_view kHead =
    R"(// The records the program sends the page and the arguments the page sends it, field for field
// as the program declares them. Absent values arrive as null, never as a missing field.
// Written from the program's record tables by tools/page_records_ts.cpp; do not edit, write it
// again with `cmake --build build/test --target page_records`. The page_records_in_step test
// fails while this file and the tables differ.
)";

template <class F>
struct FieldParts;
template <class Record, class Member, class How>
struct FieldParts<Field<Record, Member, How>> {
    using Owner = Record;
    using Type = Member;
};

// The declarations of the records, each after the records it holds, each once.
class TypeScript {
public:
    template <PageRecordType Record>
    void declare() {
        using Declared = PageRecord<Record>;
        if (!m_declared.emplace(Declared::name).second) return;
        std::string text;
        if constexpr (TaggedPageRecord<Record>) {
            text = fmt::format("export type {} =", Declared::name);
            using Kinds = std::remove_cvref_t<decltype(std::declval<Record>().*Declared::value)>;
            [&]<std::size_t... I>(std::index_sequence<I...>) {
                ((text += kind_line<std::variant_alternative_t<I, Kinds>>(Declared::tag,
                                                                          Declared::kinds[I])),
                 ...);
            }
            (std::make_index_sequence<std::variant_size_v<Kinds>>{});
            text += ";\n";
        } else {
            std::vector<std::string_view> bases;
            std::string lines;
            std::apply(
                [&](const auto&... field) { (member_line<Record>(field, bases, lines), ...); },
                Declared::fields);
            const std::string extends =
                bases.empty() ? "" : fmt::format(" extends {}", fmt::join(bases, ", "));
            text = fmt::format("export interface {}{} {{\n{}}}\n", Declared::name, extends, lines);
        }
        if (!m_out.empty()) m_out += '\n';
        m_out += text;
    }

    const std::string& text() const { return m_out; }

private:
    template <class Member, class How>
    std::string type_of(const How& how) {
        using namespace page_record_detail;
        if constexpr (kIsOptional<Member>) {
            return type_of<typename Member::value_type>(how) + " | null";
        } else if constexpr (kIsList<Member>) {
            const std::string item = type_of<typename Member::value_type>(how);
            return item.find(" | ") == std::string::npos ? item + "[]" : "(" + item + ")[]";
        } else if constexpr (PageRecordType<Member>) {
            declare<Member>();
            return std::string(PageRecord<Member>::name);
        } else if constexpr (kIsOneOf<How>) {
            std::string texts;
            for (std::string_view text : how.texts)
                texts += fmt::format("{}\"{}\"", texts.empty() ? "" : " | ", text);
            return texts;
        } else if constexpr (std::is_same_v<How, MaybeNull>) {
            return "number | null";
        } else if constexpr (std::is_same_v<Member, std::string>) {
            return "string";
        } else if constexpr (std::is_same_v<Member, bool>) {
            return "boolean";
        } else {
            static_assert(std::is_arithmetic_v<Member>, "a field the page can read");
            return "number";
        }
    }

    // A field of the record's own, or of a base the page knows by name, which it extends.
    template <class Record, class F>
    void member_line(const F& field, std::vector<std::string_view>& bases, std::string& lines) {
        using Owner = typename FieldParts<F>::Owner;
        if constexpr (std::is_same_v<Owner, Record>) {
            lines += fmt::format("    {}: {};\n", field.key,
                                 type_of<typename FieldParts<F>::Type>(field.how));
        } else {
            declare<Owner>();
            if (std::find(bases.begin(), bases.end(), PageRecord<Owner>::name) == bases.end())
                bases.push_back(PageRecord<Owner>::name);
        }
    }

    template <class Kind>
    std::string kind_line(std::string_view tag, std::string_view name) {
        std::string line = fmt::format("\n    | {{ {}: \"{}\"", tag, name);
        std::apply(
            [&](const auto&... field) {
                ((line +=
                  fmt::format("; {}: {}", field.key,
                              type_of<typename FieldParts<std::decay_t<decltype(field)>>::Type>(
                                  field.how))),
                 ...);
            },
            fields_of<Kind>());
        return line + " }";
    }

    std::set<std::string_view> m_declared;
    std::string m_out;
};

std::string page_records_ts() {
    TypeScript ts;
    ts.declare<AppInfo>();
    ts.declare<FilesState>();
    ts.declare<RecordingInfo>();
    ts.declare<IdentifyResult>();
    ts.declare<InputDeviceDto>();
    ts.declare<SourceDto>();
    ts.declare<WriteOptions>();
    ts.declare<Settings>();
    ts.declare<RecordReady>();
    ts.declare<RecordStatus>();
    ts.declare<Progress>();
    ts.declare<ReviewView>();
    ts.declare<AnalyzeResult>();
    ts.declare<WriteDefaults>();
    ts.declare<WriteSummary>();
    return std::string(kHead) + "\n" + ts.text();
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool write_file(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::path temp = path;
    temp += ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) return false;
    }
    std::error_code error;
    std::filesystem::rename(temp, path, error);
    return !error;
}

}  // namespace
}  // namespace sondrel

int main(int argc, char** argv) {
    const bool check = argc == 3 && std::string_view(argv[1]) == "--check";
    if (argc != 2 && !check) {
        std::fputs("usage: page_records_ts [--check] FILE\n", stderr);
        return 2;
    }
    const std::filesystem::path file = argv[argc - 1];
    const std::string text = sondrel::page_records_ts();
    if (check) {
        if (sondrel::read_file(file) == text) return 0;
        fmt::print(stderr,
                   "{} is not what the program's record tables give: write it again with "
                   "`cmake --build <build folder> --target page_records`\n",
                   file.string());
        return 1;
    }
    if (!sondrel::write_file(file, text)) {
        fmt::print(stderr, "could not write {}\n", file.string());
        return 1;
    }
    return 0;
}
