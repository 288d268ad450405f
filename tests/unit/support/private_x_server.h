// A private Xvfb for tests that need a real X server of their own.
#pragma once

#include <sys/types.h>

#include <string>

struct PrivateXServer {
    pid_t pid = -1;
    std::string display;  // ":N", empty when no server started
};

// Starts Xvfb with one screen of the given size on a display number picked at
// random from a wide range: the lowest free number, which Xvfb picks by
// itself, is often one a server of a test running beside has just given up,
// and a server that takes a number while the old one still exits can be left
// unreachable by the old one's clean-up.
PrivateXServer startPrivateXServer(int width, int height);
void stopPrivateXServer(PrivateXServer& server);
