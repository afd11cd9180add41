#pragma once
// The date languages whose every name is fixed by hand. The generator of the
// other rows (scripts/gen_date_locales.cpp) reads these too and prints where
// ICU would have written them differently.

#include "engine/date_locales.hpp"

namespace quillet::engine::detail {

inline constexpr DateLocale kEnglishDates{
    "en",
    "English",
    {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November",
     "December"},
    {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
    {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
    {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
    std::nullopt,
};

inline constexpr DateLocale kSimplifiedChineseDates{
    "zh-hans",
    "简体中文",
    {"一月", "二月", "三月", "四月", "五月", "六月", "七月", "八月", "九月", "十月", "十一月", "十二月"},
    {"1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月"},
    {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"},
    {"周日", "周一", "周二", "周三", "周四", "周五", "周六"},
    std::nullopt,
};

inline constexpr DateLocale kCzechDates{
    "cs",
    "Čeština",
    {"leden", "únor", "březen", "duben", "květen", "červen", "červenec", "srpen", "září", "říjen", "listopad",
     "prosinec"},
    {"led", "úno", "bře", "dub", "kvě", "čvn", "čvc", "srp", "zář", "říj", "lis", "pro"},
    {"neděle", "pondělí", "úterý", "středa", "čtvrtek", "pátek", "sobota"},
    {"ne", "po", "út", "st", "čt", "pá", "so"},
    std::array<std::string_view, 12>{"ledna", "února", "března", "dubna", "května", "června", "července", "srpna",
                                     "září", "října", "listopadu", "prosince"},
};

inline constexpr DateLocale kVietnameseDates{
    "vi",
    "Tiếng Việt",
    {"Tháng 1", "Tháng 2", "Tháng 3", "Tháng 4", "Tháng 5", "Tháng 6", "Tháng 7", "Tháng 8", "Tháng 9", "Tháng 10",
     "Tháng 11", "Tháng 12"},
    {"Thg 1", "Thg 2", "Thg 3", "Thg 4", "Thg 5", "Thg 6", "Thg 7", "Thg 8", "Thg 9", "Thg 10", "Thg 11", "Thg 12"},
    {"Chủ Nhật", "Thứ Hai", "Thứ Ba", "Thứ Tư", "Thứ Năm", "Thứ Sáu", "Thứ Bảy"},
    {"CN", "T2", "T3", "T4", "T5", "T6", "T7"},
    std::array<std::string_view, 12>{"tháng 1", "tháng 2", "tháng 3", "tháng 4", "tháng 5", "tháng 6", "tháng 7",
                                     "tháng 8", "tháng 9", "tháng 10", "tháng 11", "tháng 12"},
};

}  // namespace quillet::engine::detail
