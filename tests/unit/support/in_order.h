// Whether each piece occurs in the text after the one before it.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

inline ::testing::AssertionResult appearInOrder(const std::string& text, std::initializer_list<const char*> pieces) {
    std::size_t at = 0;
    for (const char* piece : pieces) {
        const std::size_t found = text.find(piece, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "missing or out of order: " << piece << "\n" << text;
        at = found;
    }
    return ::testing::AssertionSuccess();
}
