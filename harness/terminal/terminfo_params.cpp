// g++ 12 at -O2 reports a false "may be used uninitialized" inside
// std::variant<int, std::string>'s move when a stack value is pushed.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "harness/terminal/terminfo_params.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include <fmt/format.h>

namespace harness::terminal {

namespace {

// Width and precision beyond this are not terminal control, they are a
// broken description asking for megabytes of padding.
constexpr int max_field = 1024;

// Builds the invalid_data error that the parser's failures share; `at` is the byte offset in the
// capability as given, not in the escaped copy shown. An escape byte appears as \x1b, and a
// backslash as \x5c, so a literal "\x1b" in the input can't be mistaken for one.
Error bad_string(std::string_view capability, std::size_t at, std::string_view what) {
    // Capabilities are full of control bytes; show them escaped.
    std::string shown;
    for (const char c : capability) {
        // Plain char may be signed; without the cast, bytes from 0x80 up could be negative and
        // print as something other than two hex digits.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '\\') {
            shown += c;
        } else {
            shown += fmt::format("\\x{:02x}", byte);
        }
    }
    return Error::make(Error::Kind::invalid_data,
                       fmt::format("terminfo string \"{}\": {} at offset {}", shown, what, at));
}

// Keeps the low 32 bits as a signed number: 2147483647 + 1 comes in as 2147483648 and leaves as
// -2147483648. Callers compute in 64 bits first, where no result of two int operands can overflow.
int wrap(std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }

// A one-pass interpreter: run() copies plain characters to out_ and hands each '%' code it reaches
// to code(), which works on the stack, the parameters and the variables. All handlers share pos_
// and must leave it just behind what they consumed. An object serves one run() only, since pos_
// and out_ aren't reset.
class Expander {
public:
    Expander(std::string_view capability, std::span<const TerminfoParam> params) : cap_(capability) {
        // Parameters past the ninth are ignored. Slots not filled here keep the variant's default,
        // the int 0.
        for (std::size_t i = 0; i < params.size() && i < params_.size(); ++i) params_[i] = params[i];
    }

    Result<std::string> run() {
        while (pos_ < cap_.size()) {
            const char c = cap_[pos_++];
            if (c != '%') {
                out_ += c;
                continue;
            }
            // This check lets code() read its first character without testing the bound. pos_ is
            // already past the '%', hence the minus one for its offset.
            if (pos_ >= cap_.size()) return fail(pos_ - 1, "lone % at the end");
            if (auto step = code(); !step) return std::unexpected(step.error());
        }
        return std::move(out_);
    }

private:
    std::unexpected<Error> fail(std::size_t at, std::string_view what) const {
        return std::unexpected(bad_string(cap_, at, what));
    }

    std::optional<TerminfoParam> pop() {
        if (stack_.empty()) return std::nullopt;
        TerminfoParam top = std::move(stack_.back());
        stack_.pop_back();
        return top;
    }

    // An empty stack yields 0 here, while a text on top is an error; the text has been popped by
    // then, which doesn't matter because an error ends the run.
    Result<int> pop_number(std::size_t at) {
        auto top = pop();
        if (!top) return 0;
        if (const int* number = std::get_if<int>(&*top)) return *number;
        return fail(at, "a number was needed but the stack holds a text");
    }

    Result<std::string> pop_text(std::size_t at) {
        auto top = pop();
        if (!top) return std::string();
        if (std::string* text = std::get_if<std::string>(&*top)) return std::move(*text);
        return fail(at, "a text was needed but the stack holds a number");
    }

    // Maps a letter to an index from 0 to 25, so 'c' and 'C' both give 2, and is_static picks the
    // array. is_static is left untouched when the name is not a letter.
    static std::optional<std::size_t> variable_slot(char name, bool& is_static) {
        if (name >= 'a' && name <= 'z') {
            is_static = false;
            return static_cast<std::size_t>(name - 'a');
        }
        if (name >= 'A' && name <= 'Z') {
            is_static = true;
            return static_cast<std::size_t>(name - 'A');
        }
        return std::nullopt;
    }

    // Handles the code after a '%'; pos_ points at its first character.
    Result<void> code() {
        const std::size_t at = pos_ - 1;
        const char c = cap_[pos_++];
        switch (c) {
            case '%': out_ += '%'; return {};
            case 'c': {
                auto value = pop_number(at);
                if (!value) return std::unexpected(value.error());
                // Only the low byte is sent: 321 becomes 65, the letter A.
                out_ += static_cast<char>(*value);
                return {};
            }
            case 'p': {
                if (pos_ >= cap_.size() || cap_[pos_] < '1' || cap_[pos_] > '9') return fail(at, "%p needs a digit 1-9");
                // Pushes a copy, so a later %i changes the parameter but not values already on the
                // stack.
                stack_.push_back(params_[static_cast<std::size_t>(cap_[pos_++] - '1')]);
                return {};
            }
            case 'P':
            case 'g': {
                bool is_static = false;
                const auto slot = pos_ < cap_.size() ? variable_slot(cap_[pos_], is_static) : std::nullopt;
                if (!slot) return fail(at, "variable name must be a letter");
                ++pos_;
                TerminfoParam& variable = is_static ? static_vars_[*slot] : dynamic_vars_[*slot];
                if (c == 'P') {
                    variable = pop().value_or(TerminfoParam(0));
                } else {
                    stack_.push_back(variable);
                }
                return {};
            }
            case '\'': {
                // pos_ is at most the size here, so the unsigned subtraction can't wrap. Two more
                // characters are needed: the constant and its closing quote.
                if (cap_.size() - pos_ < 2 || cap_[pos_ + 1] != '\'') return fail(at, "unfinished character constant");
                // Going through unsigned char makes a byte such as 0xFF push 255 instead of -1
                // where char is signed.
                stack_.push_back(static_cast<int>(static_cast<unsigned char>(cap_[pos_])));
                pos_ += 2;
                return {};
            }
            case '{': return integer_constant(at);
            case 'l': {
                auto text = pop_text(at);
                if (!text) return std::unexpected(text.error());
                stack_.push_back(static_cast<int>(text->size()));
                return {};
            }
            case '+': case '-': case '*': case '/': case 'm':
            case '&': case '|': case '^':
            case '=': case '>': case '<':
            case 'A': case 'O': return binary(c, at);
            case '!':
            case '~': {
                auto value = pop_number(at);
                if (!value) return std::unexpected(value.error());
                stack_.push_back(c == '!' ? int(*value == 0) : ~*value);
                return {};
            }
            case 'i':
                // Turns zero-based coordinates into one-based ones: parameters 4 and 9 become 5
                // and 10. Texts stay as they are.
                for (std::size_t i = 0; i < 2; ++i) {
                    if (int* number = std::get_if<int>(&params_[i])) *number = wrap(std::int64_t{*number} + 1);
                }
                return {};
            // These two only mark the ends of a conditional; the decisions are made at %t and %e,
            // so meeting them in running code needs no work.
            case '?':
            case ';': return {};
            case 't': {
                auto condition = pop_number(at);
                if (!condition) return std::unexpected(condition.error());
                // With a false condition, "%?%{0}%tA%eB%;" resumes behind %e and emits B. In an
                // else-if chain the next condition and its own %t follow there.
                if (*condition == 0) skip(true);
                return {};
            }
            // Running into %e means the branch before it was taken, so the rest is passed over up
            // to %;, including further else-if parts.
            case 'e': skip(false); return {};
            // Steps back so that conversion() sees this character again, as it may be a flag, a
            // digit, a dot or the conversion letter itself.
            default: --pos_; return conversion(at);
        }
    }

    Result<void> integer_constant(std::size_t at) {
        std::int64_t value = 0;
        bool negative = false;
        if (pos_ < cap_.size() && cap_[pos_] == '-') {
            negative = true;
            ++pos_;
        }
        const std::size_t digits_start = pos_;
        while (pos_ < cap_.size() && cap_[pos_] >= '0' && cap_[pos_] <= '9') {
            value = value * 10 + (cap_[pos_++] - '0');
            // Testing after each digit keeps `value` far below the 64-bit limit however long the
            // constant is. The sign is applied later, so the lowest constant accepted is
            // -2147483647.
            if (value > INT32_MAX) return fail(at, "integer constant too large");
        }
        if (pos_ == digits_start || pos_ >= cap_.size() || cap_[pos_] != '}') return fail(at, "unfinished %{ constant");
        ++pos_;
        stack_.push_back(static_cast<int>(negative ? -value : value));
        return {};
    }

    Result<void> binary(char op, std::size_t at) {
        // The right operand was pushed last and so comes off first: "%{7}%{2}%-" must give 5, not
        // -5.
        auto right = pop_number(at);
        if (!right) return std::unexpected(right.error());
        auto left = pop_number(at);
        if (!left) return std::unexpected(left.error());
        const std::int64_t a = *left;
        const std::int64_t b = *right;
        std::int64_t result = 0;
        switch (op) {
            case '+': result = a + b; break;
            case '-': result = a - b; break;
            case '*': result = a * b; break;
            // Division in 64 bits also covers -2147483648 / -1, which would overflow an int; the
            // quotient 2147483648 is wrapped below.
            case '/': result = b == 0 ? 0 : a / b; break;
            case 'm': result = b == 0 ? 0 : a % b; break;
            case '&': result = a & b; break;
            case '|': result = a | b; break;
            case '^': result = a ^ b; break;
            case '=': result = a == b; break;
            case '>': result = a > b; break;
            case '<': result = a < b; break;
            case 'A': result = a != 0 && b != 0; break;
            case 'O': result = a != 0 || b != 0; break;
            default: break;
        }
        stack_.push_back(wrap(result));
        return {};
    }

    // Moves past the branch not taken: after a false %t to just behind the
    // matching %e (or %;), after a taken branch's %e to just behind its %;.
    void skip(bool stop_at_else) {
        // Counts the nested %? seen so far; the enclosing one was consumed earlier, so a %; at
        // depth 0 is its own. If no end is found, the rest of the string is skipped without an
        // error.
        int depth = 0;
        while (pos_ < cap_.size()) {
            if (cap_[pos_++] != '%' || pos_ >= cap_.size()) continue;
            // Codes are read in pairs, so the second '%' of "%%" is not taken for the start of
            // another code.
            const char c = cap_[pos_++];
            if (c == '?') {
                ++depth;
            } else if (c == ';') {
                if (depth == 0) return;
                --depth;
            } else if (c == 'e' && depth == 0 && stop_at_else) {
                return;
            } else if (c == '\'' && cap_.size() - pos_ >= 2) {
                pos_ += 2;  // a quoted character may itself be a '%'
            }
        }
    }

    // %[[:]flags][width[.precision]][doxXs], handed to printf as written.
    Result<void> conversion(std::size_t at) {
        // Only characters checked below are added, so the format holds one conversion and no '*'
        // or length modifier, and matches the single argument passed to snprintf.
        std::string spec = "%";
        if (cap_[pos_] == ':') {
            ++pos_;
            while (pos_ < cap_.size() && std::string_view("-+# ").find(cap_[pos_]) != std::string_view::npos) {
                spec += cap_[pos_++];
            }
        } else {
            // Without the colon '-' and '+' are the arithmetic operators.
            while (pos_ < cap_.size() && (cap_[pos_] == '#' || cap_[pos_] == ' ')) spec += cap_[pos_++];
        }
        // Copies a run of digits, possibly none, and stops once the value passes max_field.
        // Leading zeros are copied too, so "%02d" reaches printf with its zero flag and turns 5
        // into "05".
        auto field = [&]() -> bool {
            int value = 0;
            while (pos_ < cap_.size() && cap_[pos_] >= '0' && cap_[pos_] <= '9') {
                value = value * 10 + (cap_[pos_] - '0');
                if (value > max_field) return false;
                spec += cap_[pos_++];
            }
            return true;
        };
        if (!field()) return fail(at, "field width too large");
        if (pos_ < cap_.size() && cap_[pos_] == '.') {
            spec += cap_[pos_++];
            if (!field()) return fail(at, "precision too large");
        }
        if (pos_ >= cap_.size() || std::string_view("doxXs").find(cap_[pos_]) == std::string_view::npos) {
            return fail(at, "unknown % code");
        }
        const char kind = cap_[pos_++];
        spec += kind;

        // Width and precision are each at most 1024, so 2112 bytes leave ample room for a padded
        // number with its sign or prefix.
        std::array<char, 2 * max_field + 64> buffer{};
        int written = 0;
        if (kind == 's') {
            auto text = pop_text(at);
            if (!text) return std::unexpected(text.error());
            // A text may be longer than the buffer; measure first.
            written = std::snprintf(nullptr, 0, spec.c_str(), text->c_str());
            if (written < 0) return fail(at, "cannot format");
            // The extra byte takes the terminating NUL that snprintf writes; it is not appended to
            // out_.
            std::vector<char> big(static_cast<std::size_t>(written) + 1);
            std::snprintf(big.data(), big.size(), spec.c_str(), text->c_str());
            out_.append(big.data(), static_cast<std::size_t>(written));
            return {};
        }
        auto number = pop_number(at);
        if (!number) return std::unexpected(number.error());
        if (kind == 'd') {
            written = std::snprintf(buffer.data(), buffer.size(), spec.c_str(), *number);
        } else {
            // o, x and X expect an unsigned argument; -1 with %x prints as ffffffff.
            written = std::snprintf(buffer.data(), buffer.size(), spec.c_str(), static_cast<unsigned>(*number));
        }
        if (written < 0 || static_cast<std::size_t>(written) >= buffer.size()) return fail(at, "cannot format");
        out_.append(buffer.data(), static_cast<std::size_t>(written));
        return {};
    }

    // A view, so the capability's characters must stay alive until run() has returned.
    std::string_view cap_;
    std::size_t pos_ = 0;
    std::string out_;
    std::vector<TerminfoParam> stack_;
    std::array<TerminfoParam, 9> params_{};
    std::array<TerminfoParam, 26> dynamic_vars_{};
    std::array<TerminfoParam, 26> static_vars_{};
};

// Length of the delay "$<...>" at the start of `text`, or 0 if there is none.
std::size_t delay_length(std::string_view text) {
    if (!text.starts_with("$<")) return 0;
    std::size_t pos = 2;
    const std::size_t digits_start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    // A digit must come right after "$<": "$<.5>" is ordinary text, while "$<5.>" counts as a
    // delay of length 5.
    if (pos == digits_start) return 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    }
    while (pos < text.size() && (text[pos] == '*' || text[pos] == '/')) ++pos;
    if (pos >= text.size() || text[pos] != '>') return 0;
    return pos + 1;
}

}  // namespace

// Makes one pass and doesn't look again at its own output: "$$<5><5>" loses the middle delay and
// comes out as "$<5>". It has to follow expansion, because a delay may be computed, as in
// "$<%p1%d>".
std::string strip_terminfo_delays(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (const std::size_t skip = delay_length(text.substr(pos)); skip != 0) {
            pos += skip;
        } else {
            out += text[pos++];
        }
    }
    return out;
}

Result<std::string> expand_terminfo(std::string_view capability, std::span<const TerminfoParam> params) {
    // A fresh Expander for each call keeps the stack and variables of one expansion out of the
    // next.
    return Expander(capability, params).run();
}

}  // namespace harness::terminal
