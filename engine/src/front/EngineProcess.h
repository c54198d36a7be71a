#ifndef ENGINE_ENGINE_PROCESS_H
#define ENGINE_ENGINE_PROCESS_H

#include <QProcess>

namespace engine {

// The process a slicer engine runs in. It ends with the process that started it, also when
// that one is killed and cannot end it: an engine left running would slice on for minutes,
// holding its files and a processor, for nobody.
class EngineProcess : public QProcess {
public:
    EngineProcess();

protected:
    void setupChildProcess() override;

private:
    qint64 m_parent;
};

} // namespace engine

#endif
