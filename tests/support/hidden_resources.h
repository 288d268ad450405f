// Tests take resources away to exercise the missing-resource paths: while
// one is hidden, the program's blob lookup answers as if it were not carried.
#pragma once

void hideResourceForTesting(int id, bool hidden);
bool resourceHiddenForTesting(int id);
