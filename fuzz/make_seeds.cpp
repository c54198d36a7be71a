// Writes the seed files of the 3MF and picture harnesses into the given corpus folder:
//   cmake --build build --target fuzz_seeds && build/fuzz/fuzz_seeds fuzz/corpus
// Small on purpose: the fuzzer grows its own corpus from them.
#include "ModelPackage.h"
#include "Simple3DObject.h"
#include "_3mfParser.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

cwmesh::Matrix4 at(float x, float y)
{
    cwmesh::Matrix4 m;
    m.setTrans(cwmesh::Vector3(x, y, 0.0f));
    return m;
}

// A hand-made part (also a seed by itself, which the harness packs): an inch-based model whose one build item
// places a components object that holds one tetrahedron twice, the second turned and lifted.
const char* const componentsModel =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<model unit=\"inch\" xml:lang=\"en-US\" "
    "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\">\n"
    "<metadata name=\"Title\">seed</metadata>\n"
    "<resources>\n"
    "<object id=\"1\" type=\"model\"><mesh><vertices>"
    "<vertex x=\"0\" y=\"0\" z=\"0\"/><vertex x=\"1\" y=\"0\" z=\"0\"/>"
    "<vertex x=\"0\" y=\"1\" z=\"0\"/><vertex x=\"0\" y=\"0\" z=\"1\"/></vertices><triangles>"
    "<triangle v1=\"0\" v2=\"2\" v3=\"1\"/><triangle v1=\"0\" v2=\"1\" v3=\"3\"/>"
    "<triangle v1=\"1\" v2=\"2\" v3=\"3\"/><triangle v1=\"0\" v2=\"3\" v3=\"2\"/>"
    "</triangles></mesh></object>\n"
    "<object id=\"2\" type=\"model\"><components><component objectid=\"1\"/>"
    "<component objectid=\"1\" transform=\"0 1 0 -1 0 0 0 0 1 2 0 1.5\"/></components></object>\n"
    "</resources>\n"
    "<build><item objectid=\"2\" transform=\"1 0 0 0 1 0 0 0 1 10 10 0\"/></build>\n"
    "</model>\n";

bool writeText(const QString& path, const char* text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == qint64(std::strlen(text));
}

bool write3mf(const QDir& dir)
{
    const auto box = cwmesh::Simple3DObject::makeCube(10.0f);
    const auto small = cwmesh::Simple3DObject::makeCube(4.0f);
    graph::_3mfParser parser;
    return parser.saveModels({{box, at(0, 0)}}, dir.filePath("cube.3mf")) == 0 &&
           parser.saveModels({{box, at(-20, 0)}, {box, at(20, 0)}, {small, at(0, 20)}},
                             dir.filePath("shared_mesh.3mf")) == 0 &&
           cwfuzz::writeModelPackage(dir.filePath("components.3mf").toStdString(), componentsModel,
                                     std::strlen(componentsModel)) &&
           writeText(dir.filePath("components.model"), componentsModel);
}

// A dark ring on a light diagonal ramp: every grey level from its corners, an edge inside.
QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const int dx = 2 * x - width;
            const int dy = 2 * y - height;
            const bool ring = std::abs(dx * dx + dy * dy - width * height / 2) < width * 2;
            const int ramp = 255 * (x + y) / (width + height - 2);
            image.setPixel(x, y, ring ? qRgb(20, 40, 90) : qRgb(ramp, 255 - ramp / 2, ramp / 3));
        }
    return image;
}

bool writePictures(const QDir& dir)
{
    const QImage colour = picture(16, 12);
    QImage indexed(colour.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither));
    return colour.save(dir.filePath("ramp.png"), "PNG") &&
           colour.convertToFormat(QImage::Format_Grayscale8).save(dir.filePath("ramp_grey.png"), "PNG") &&
           indexed.save(dir.filePath("ramp_indexed.png"), "PNG") &&
           colour.save(dir.filePath("ramp.bmp"), "BMP") &&
           indexed.save(dir.filePath("ramp_indexed.bmp"), "BMP") &&
           colour.save(dir.filePath("ramp.jpg"), "JPG", 60) &&
           picture(3, 40).save(dir.filePath("strip.png"), "PNG");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir corpus(QString::fromLocal8Bit(argv[1]));
    const bool made = corpus.mkpath("3mf") && corpus.mkpath("picture") &&
                      write3mf(QDir(corpus.filePath("3mf"))) &&
                      writePictures(QDir(corpus.filePath("picture")));
    if (!made)
        std::fprintf(stderr, "could not write the seeds into %s\n", argv[1]);
    return made ? 0 : 1;
}
