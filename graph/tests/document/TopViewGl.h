#pragma once

#include "ShaderManager.h"
#include "Singleton.h"

#include <GL/gl.h>
#include <QImage>
#include <QOpenGLFramebufferObject>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

namespace graph::test
{

using Rgba = std::array<int, 4>;

// A 64 x 64 off-screen view from above onto [-half, half]^2, lit straight from above so that
// upward faces show their material colour, with the scene's shader programs ready.
class TopViewGlTest : public ::testing::Test
{
protected:
    void setUpView(float half)
    {
        ShaderManager* shaders = Singleton<ShaderManager>::instance();
        if (!shaders->isInitialized())
        {
            ASSERT_TRUE(shaders->initialize());
        }
        fbo = std::make_unique<QOpenGLFramebufferObject>(64, 64, QOpenGLFramebufferObject::CombinedDepthStencil);
        ASSERT_TRUE(fbo->bind());
        glViewport(0, 0, 64, 64);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-half, half, -half, half, -100, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        const float zero[4] = {0, 0, 0, 0};
        const float one[4] = {1, 1, 1, 1};
        const float up[4] = {0, 0, 1, 0};
        glLightfv(GL_LIGHT0, GL_POSITION, up);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, one);
        glLightfv(GL_LIGHT0, GL_AMBIENT, zero);
        glLightfv(GL_LIGHT0, GL_SPECULAR, zero);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, zero);
        glEnable(GL_LIGHT0);
        glDisable(GL_CULL_FACE);
    }

    void TearDown() override
    {
        if (fbo)
            fbo->release();
    }

    static Rgba pixel(int x, int y)
    {
        unsigned char rgba[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    // Saves what was drawn, enlarged, to look at when a probe fails.
    void save(const char* name) const
    {
        fbo->toImage().scaled(256, 256).save(QString::fromStdString(testing::TempDir() + name));
    }

    std::unique_ptr<QOpenGLFramebufferObject> fbo;
};

} // namespace graph::test
