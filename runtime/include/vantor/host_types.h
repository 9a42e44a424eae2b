// The host-variable types that declare sections may use and C++ lacks:
// fchar, ZString and NString (80 fixed characters, SQL type 452), IDate (10
// characters, 384) and ITime (8 characters, 388), and Boolean as the
// prologue types it.
//
// Each character type holds its declared number of characters followed by a
// NUL that the run-time never overwrites: the run-time fills exactly the
// declared length (fixed-length values are blank padded), so the text is
// always terminated and c_str() is safe.  The characters come first, so the
// address of a variable is the address of its text, which is what the
// generated code hands to the run-time.  With an array dimension the SQL
// length is the dimension, which never exceeds the storage of the array.
#ifndef VANTOR_HOST_TYPES_H
#define VANTOR_HOST_TYPES_H

#include <stddef.h>
#include <string.h>

#ifdef __cplusplus
#include <string>

namespace vantor {

template <size_t Length>
struct FixedText {
    char text[Length + 1];

    FixedText() { memset(text, 0, sizeof text); }
    FixedText(const char* value) { assign(value); }
    FixedText& operator=(const char* value) {
        assign(value);
        return *this;
    }

    // Copies at most Length characters; the rest is cleared.
    void assign(const char* value) {
        memset(text, 0, sizeof text);
        if (value != nullptr) memcpy(text, value, strnlen(value, Length));
    }

    const char* c_str() const { return text; }
    operator const char*() const { return text; }
    operator char*() { return text; }
    // The text without the blanks that pad a fixed-length value.
    std::string str() const {
        size_t end = strnlen(text, Length);
        while (end > 0 && text[end - 1] == ' ') --end;
        return std::string(text, end);
    }
    static constexpr size_t capacity() { return Length; }
};

}  // namespace vantor

typedef vantor::FixedText<80> fchar;
typedef vantor::FixedText<80> ZString;
typedef vantor::FixedText<80> NString;
typedef vantor::FixedText<10> IDate;  // the date in the package's date format
typedef vantor::FixedText<8> ITime;   // the time in the package's time format
#endif

// The prologue repeats this typedef; the two agree.  A Boolean host variable
// (SQL type 452, length 1) is read and written by the run-time as the whole
// int: 0 or 1 from a numeric column, the character's code from a text one.
typedef int Boolean;

#endif
