// For tests that need a fresh precompilation for each case of a table
// inside one test: the object in a fixture's member is ended and a new one
// made in its place, which the member's name then refers to.
#pragma once

#include <new>

template <class T>
void renew(T& object) {
    object.~T();
    new (&object) T();
}
