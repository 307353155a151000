#pragma once
// Check macros. Each captures the location where the check begins and builds
// its message only when the check fails. Message templates use {fmt} syntax;
// arguments are inserted in plain form (text verbatim, integers in decimal).

#include <fmt/format.h>

#include <source_location>
#include <type_traits>
#include <utility>

#include "harness/core/failure.hpp"

// Truth check without a message: "assertion failed: <expression as written>".
#define HC_ASSERT(cond)                                                                        \
    do {                                                                                       \
        if (!(cond)) ::harness::fail_truth(#cond, std::source_location::current());            \
    } while (false)

// Truth check with a message (a {fmt} template and its arguments).
#define HC_ASSERT_MSG(cond, ...)                                                               \
    do {                                                                                       \
        if (!(cond))                                                                           \
            ::harness::raise_failure(::harness::format_message(__VA_ARGS__), std::source_location::current()); \
    } while (false)

// Equality check of two integers without a message.
#define HC_ASSERT_EQ(left, right)                                                              \
    do {                                                                                       \
        auto&& hc_left_ = (left);                                                              \
        auto&& hc_right_ = (right);                                                            \
        if (!std::cmp_equal(hc_left_, hc_right_))                                              \
            ::harness::fail_equality(hc_left_, hc_right_, std::source_location::current());    \
    } while (false)

// Equality check of two integers with a message template.
#define HC_ASSERT_EQ_MSG(left, right, ...)                                                     \
    do {                                                                                       \
        auto&& hc_left_ = (left);                                                              \
        auto&& hc_right_ = (right);                                                            \
        if (!std::cmp_equal(hc_left_, hc_right_))                                              \
            ::harness::fail_equality(hc_left_, hc_right_, ::harness::format_message(__VA_ARGS__), \
                                     std::source_location::current());                         \
    } while (false)

// Formatted failure: fails unconditionally with the formatted message.
#define HC_FAIL(...) ::harness::raise_failure(::harness::format_message(__VA_ARGS__), std::source_location::current())

// Setup step: evaluates a harness::Result<T>; yields the value or raises the
// setup-step failure without context carrying the error.
#define HC_TRY(result_expr)                                                                    \
    ([&](auto&& hc_result_, std::source_location hc_loc_)                                      \
         -> typename std::remove_cvref_t<decltype(hc_result_)>::value_type {                  \
        if (!hc_result_) ::harness::fail_setup_step(hc_result_.error(), hc_loc_);              \
        if constexpr (!std::is_void_v<typename std::remove_cvref_t<decltype(hc_result_)>::value_type>) \
            return std::move(*hc_result_);                                                     \
    }((result_expr), std::source_location::current()))

// Setup step with a context text: "<context>: <error>".
#define HC_TRY_CTX(result_expr, context)                                                       \
    ([&](auto&& hc_result_, std::source_location hc_loc_)                                      \
         -> typename std::remove_cvref_t<decltype(hc_result_)>::value_type {                  \
        if (!hc_result_) ::harness::fail_setup_step((context), hc_result_.error(), hc_loc_);   \
        if constexpr (!std::is_void_v<typename std::remove_cvref_t<decltype(hc_result_)>::value_type>) \
            return std::move(*hc_result_);                                                     \
    }((result_expr), std::source_location::current()))

// Missing value: yields the value of an engaged optional-like object or
// raises the missing-value failure.
#define HC_REQUIRE_SOME(optional_expr)                                                         \
    ([&](auto&& hc_opt_, std::source_location hc_loc_)                                         \
         -> std::remove_cvref_t<decltype(*hc_opt_)> {                                          \
        if (!hc_opt_) ::harness::fail_missing_value(hc_loc_);                                  \
        return std::move(*hc_opt_);                                                            \
    }((optional_expr), std::source_location::current()))
