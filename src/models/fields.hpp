#pragma once
// One field table per record: its name and, in declaration order, each
// field's key (the column name and the JSON key) and member. The table drives
// the record's JSON form, its row reader and the conversions between records
// that share fields, which go by name:
//
//     constexpr auto record_fields(json::Tag<TableInsert>) {
//         return fields("TableInsert", field("numero", &TableInsert::numero),
//                       field("equipe_a", &TableInsert::equipe_a),
//                       field("equipe_b", &TableInsert::equipe_b));
//     }
//     Target t = copy_by_name<Target>(source);  // every field of Target, found by name in source
//
// A field of the target that the source lacks, or holds with another type,
// does not compile.

#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "json/record.hpp"

namespace dv {

template <class T, class M>
struct FieldDef {
    using Record = T;
    using Type = M;
    std::string_view name;
    M T::*member;
};

template <class T, class... M>
struct FieldTable {
    std::string_view record;  // as the reader's messages name it ("struct Concours")
    std::tuple<FieldDef<T, M>...> defs;
};

template <class T, class M>
constexpr FieldDef<T, M> field(std::string_view name, M T::*member) {
    return {name, member};
}

template <class T, class... M>
constexpr FieldTable<T, M...> fields(std::string_view record, FieldDef<T, M>... defs) {
    return {record, {defs...}};
}

template <class T>
concept HasFieldTable = requires { record_fields(json::Tag<T>{}); };

// The table of T, found by argument-dependent lookup of record_fields.
template <HasFieldTable T>
inline constexpr auto fields_of = record_fields(json::Tag<T>{});

// The JSON form of every record that has a table.
template <HasFieldTable T>
const json::Record<T>& json_record(json::Tag<T>) {
    static const json::Record<T> r = std::apply(
        [](const auto&... d) {
            return json::Record<T>{fields_of<T>.record, {json::Field<T>(d.name, d.member)...}};
        },
        fields_of<T>.defs);
    return r;
}

namespace detail {

template <class T>
constexpr auto field_names() {
    return std::apply(
        [](const auto&... d) { return std::array<std::string_view, sizeof...(d)>{d.name...}; },
        fields_of<T>.defs);
}

template <class T>
constexpr std::size_t index_of_field(std::string_view name) {
    constexpr auto names = field_names<T>();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return i;
    return names.size();
}

}  // namespace detail

// A `To` whose every field is taken from the field of the same name of
// `from` (moved out of it when `from` is an rvalue).
template <HasFieldTable To, class From>
    requires HasFieldTable<std::remove_cvref_t<From>>
To copy_by_name(From&& from) {
    using Source = std::remove_cvref_t<From>;
    To out{};
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (
            [&] {
                constexpr auto to = std::get<I>(fields_of<To>.defs);
                constexpr std::size_t j = detail::index_of_field<Source>(to.name);
                static_assert(j < std::tuple_size_v<decltype(fields_of<Source>.defs)>,
                              "the source record has no field of that name");
                constexpr auto src = std::get<j>(fields_of<Source>.defs);
                static_assert(
                    std::is_same_v<typename decltype(to)::Type, typename decltype(src)::Type>,
                    "a field of the same name with another type");
                if constexpr (std::is_lvalue_reference_v<From>)
                    out.*(to.member) = from.*(src.member);
                else
                    out.*(to.member) = std::move(from.*(src.member));
            }(),
            ...);
    }(std::make_index_sequence<std::tuple_size_v<decltype(fields_of<To>.defs)>>{});
    return out;
}

}  // namespace dv
