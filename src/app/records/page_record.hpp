#pragma once
// How a record the program and the page exchange is declared once: a PageRecord specialisation
// (all of them in app/page_schema.hpp) gives the name the page knows it by and its fields in the
// order they are written, each with its key, its member and, where the member's type does not say
// it all, how it is written. From those tables the program writes its replies (record_json below)
// and reads the page's arguments (decode_record, argument_record.hpp), and the page's TypeScript
// types are written (tools/page_records_ts.cpp).
//
//     template <>
//     struct PageRecord<FileDto> {
//         static constexpr std::string_view name = "FileDto";
//         static constexpr auto fields = std::tuple{
//             field("path", &FileDto::path),
//             field("size", &FileDto::size),
//         };
//     };
//
// A record of several kinds declares instead its `tag` (the key that names the kind, written
// first), its `kinds` (their names, in the order of the variant) and `value` (the variant member);
// each kind with data is a record of its own with only `fields`.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "app/records/json_reply.hpp"
#include "core/util/assert.hpp"

namespace sondrel {

// How a field is written where its member's type does not say it all. By its type: a text, a
// boolean, a whole number, a fraction (shortest, whole values with ".0", null when not finite), a
// record, or a list or an optional (null when absent) of these.
struct ByType {};
// A fraction the program may leave not finite: the page must expect null.
struct MaybeNull {};
// Levels measured in single precision, each written as its shortest single-precision text.
struct SingleLevels {};
// A text that is always one of these.
template <std::size_t N>
struct OneOf {
    std::array<std::string_view, N> texts;
};

template <class Record, class Member, class How = ByType>
struct Field {
    std::string_view key;
    Member Record::*member;
    How how{};
    bool required = false;  // a record the page sends must hold it
};

template <class Record, class Member, class How = ByType>
constexpr Field<Record, Member, How> field(std::string_view key, Member Record::*member,
                                           How how = {}) {
    return {key, member, how};
}

// A field that a record the page sends must hold.
template <class Record, class Member, class How = ByType>
constexpr Field<Record, Member, How> required(std::string_view key, Member Record::*member,
                                              How how = {}) {
    return {key, member, how, true};
}

// The same fields, each required.
template <class Fields>
constexpr Fields all_required(Fields fields) {
    std::apply([](auto&... field) { ((field.required = true), ...); }, fields);
    return fields;
}

template <class... Texts>
constexpr OneOf<sizeof...(Texts)> one_of(Texts... texts) {
    return {{std::string_view(texts)...}};
}

template <class Record>
struct PageRecord;

template <class T>
concept PlainPageRecord = requires {
    PageRecord<T>::fields;
};
template <class T>
concept TaggedPageRecord = requires {
    PageRecord<T>::kinds;
};
template <class T>
concept PageRecordType = PlainPageRecord<T> || TaggedPageRecord<T>;

inline constexpr std::tuple<> kNoFields{};

// The fields of a record, or of one kind of a record of several kinds; a kind without data needs
// no table.
template <class Record>
constexpr const auto& fields_of() {
    if constexpr (PlainPageRecord<Record>) {
        return PageRecord<Record>::fields;
    } else {
        static_assert(std::is_empty_v<Record>, "a record with data has a table of its fields");
        return kNoFields;
    }
}

// The record as one JSON object, its fields in their declared order.
template <PageRecordType Record>
OrderedJson record_json(const Record& record);

// Each record in order, as a JSON array.
template <PageRecordType Record>
OrderedJson record_list_json(std::span<const Record> records) {
    OrderedJson out = OrderedJson::array();
    for (const Record& record : records) out.push_back(record_json(record));
    return out;
}

namespace page_record_detail {

template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;
template <class T>
inline constexpr bool kIsList = false;
template <class T>
inline constexpr bool kIsList<std::vector<T>> = true;
template <class T>
inline constexpr bool kIsOneOf = false;
template <std::size_t N>
inline constexpr bool kIsOneOf<OneOf<N>> = true;

OrderedJson single_level_json(double level);
bool is_listed(std::span<const std::string_view> texts, std::string_view text);

template <class Value, class How>
OrderedJson value_json(const Value& value, const How& how) {
    if constexpr (kIsOptional<Value>) {
        if (!value) return nullptr;
        return value_json(*value, how);
    } else if constexpr (kIsList<Value>) {
        OrderedJson out = OrderedJson::array();
        for (const auto& item : value)
            out.push_back(value_json<typename Value::value_type>(item, how));
        return out;
    } else if constexpr (PageRecordType<Value>) {
        return record_json(value);
    } else if constexpr (std::is_same_v<How, SingleLevels>) {
        return single_level_json(value);
    } else if constexpr (std::is_floating_point_v<Value>) {
        return json_number(value);
    } else if constexpr (std::is_enum_v<Value>) {
        // An enumeration is written as the text of its value, listed in the enumeration's order.
        static_assert(kIsOneOf<How>, "an enumeration is written as one of its texts");
        const auto index = static_cast<std::size_t>(std::to_underlying(value));
        SONDREL_ASSERT(index < how.texts.size(), "an enumeration has a text for every value");
        return std::string(how.texts[index]);
    } else {
        if constexpr (kIsOneOf<How>) {
            SONDREL_ASSERT(is_listed(how.texts, value), "a text field holds one of its texts");
        }
        return value;
    }
}

template <class Record, class Fields>
void add_fields(OrderedJson& out, const Record& record, const Fields& fields) {
    std::apply(
        [&](const auto&... field) {
            ((out[std::string(field.key)] = value_json(record.*field.member, field.how)), ...);
        },
        fields);
}

}  // namespace page_record_detail

template <PageRecordType Record>
OrderedJson record_json(const Record& record) {
    using Declared = PageRecord<Record>;
    OrderedJson out = OrderedJson::object();
    if constexpr (TaggedPageRecord<Record>) {
        const auto& kinds = record.*Declared::value;
        static_assert(Declared::kinds.size() == std::variant_size_v<std::decay_t<decltype(kinds)>>,
                      "one name a kind");
        out[std::string(Declared::tag)] = std::string(Declared::kinds[kinds.index()]);
        std::visit(
            [&](const auto& kind) {
                using Kind = std::decay_t<decltype(kind)>;
                page_record_detail::add_fields(out, kind, fields_of<Kind>());
            },
            kinds);
    } else {
        page_record_detail::add_fields(out, record, Declared::fields);
    }
    return out;
}

}  // namespace sondrel
