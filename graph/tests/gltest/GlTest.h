#pragma once

#include <gtest/gtest.h>

#include <functional>

class QOpenGLContext;

// Shared OpenGL test support: a process-wide OpenGL 2.1 compatibility context, current on
// the main thread for every test of a program that includes this header, and a second
// context on a worker thread that shares its objects (as the task thread's context does).
namespace gltest
{

class GlEnvironment : public ::testing::Environment
{
public:
    void SetUp() override;
    void TearDown() override;
};

// The main thread's context, or null before the environment is set up.
QOpenGLContext* context();
// Makes the main context current again (for instance after a test released it).
void makeCurrent();
// Runs fn on a new thread with a context that shares display lists, textures and
// programs with the main one; returns once the thread has finished.
void runInSharedContext(const std::function<void()>& fn);

bool registerEnvironment();

// Every test program that includes this header gets the environment once.
inline const bool environmentRegistered = registerEnvironment();

} // namespace gltest
