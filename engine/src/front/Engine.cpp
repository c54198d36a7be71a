#include "front/Engine.h"

#include "ModelManagerImpl.h"

namespace engine {

Engine::Engine()
{
    initModelManager();
}

Engine::~Engine() = default;

int Engine::terminal()
{
    m_stop = true;
    return 0;
}

int Engine::pause()
{
    m_paused = true;
    return 0;
}

int Engine::resume()
{
    m_paused = false;
    return 0;
}

void Engine::setUserData(void* user)
{
    m_user = user;
}

void Engine::setCallback(ProgressCallback callback)
{
    m_callback = callback;
}

void Engine::initModelManager()
{
    // The managers share the document through the graph layer's singletons; this one only
    // writes the run's input files.
    m_modelManager = std::make_unique<graph::ModelManagerImpl>();
}

void Engine::report(int percent)
{
    if (m_callback)
        m_callback(percent, m_user);
}

} // namespace engine
