#pragma once

#include "base/Mesh.h"

#include <QString>

#include <memory>
#include <vector>

// The example models the installation ships in its "example" folder, built in code so that
// every one of them is our own: closed meshes standing on the plate, centred on it.
class ExampleModels
{
public:
    struct Example
    {
        QString fileName;
        std::shared_ptr<cwmesh::Mesh> mesh;
    };

    static std::vector<Example> all();
    // A 20 mm cube for checking the printer's dimensions.
    static std::shared_ptr<cwmesh::Mesh> calibrationCube();
    // A wall whose one side leans out further with every step: 15, 30, 45 and 60 degrees
    // from the vertical, to see how steep an overhang prints without supports.
    static std::shared_ptr<cwmesh::Mesh> overhangTest();
    // A plate with a round hole through it.
    static std::shared_ptr<cwmesh::Mesh> partWithHole();
    // Writes every example as binary STL into `folder`; false, with `error` set, on failure.
    static bool writeAll(const QString& folder, QString& error);
};
