#pragma once

#include "core/AABB.h"
#include "core/ModelDataInfo.h"
#include "core/Ray.h"
#include "core/Vector3.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cwrepair {

// Plain triangle store: positions, one normal per triangle and index triples, with a
// bounding box, legacy OpenGL display lists, merging and ray picking. The display-list
// operations need a current OpenGL context; everything else is plain data.
class ModelData
{
public:
    ModelData();
    // Virtual so that a repair model can safely be released through either type.
    virtual ~ModelData();
    ModelData(const ModelData&) = delete;
    ModelData& operator=(const ModelData&) = delete;

    void clear();
    void updateBoundingBox();
    void centerModel();

    virtual bool formNormalDisplayLists();
    virtual bool formNormalOutlineDisplayLists();
    void clearNormalDisplayList();
    void clearNormalOutlineDisplayList();
    const std::vector<int32_t>& getNormalDisplayIndex();
    const std::vector<int32_t>& getNormalOutlineDisplayIndex();

    // Reads glGetError; sets message only for codes that have a text.
    static unsigned int getGLError(std::string& message);
    static bool glErrorText(unsigned int code, std::string& message);

    int merge(const ModelDataInfo& dataInfo);
    // Nearest triangle facing the ray and hit in front of its origin.
    bool pickFace(const Ray& ray, float& distance, Vector3& point, Vector3& normal) const;

    const AABB& getAABB() const { return m_aabb; }
    std::vector<Vector3>& getPositions() { return m_positions; }
    const std::vector<Vector3>& getPositions() const { return m_positions; }
    std::vector<Vector3>& getNormals() { return m_normals; }
    const std::vector<Vector3>& getNormals() const { return m_normals; }
    std::vector<uint32_t>& getIndices() { return m_indices; }
    const std::vector<uint32_t>& getIndices() const { return m_indices; }
    const std::string& getInfo() const { return m_info; }
    void setInfo(const std::string& info) { m_info = info; }

protected:
    int32_t m_state = 1;
    std::string m_name;
    AABB m_aabb;
    std::vector<int32_t> m_normalLists;
    std::vector<int32_t> m_outlineLists;
    std::vector<Vector3> m_positions;
    std::vector<Vector3> m_normals;
    std::vector<uint32_t> m_indices;
    std::string m_info;
};

} // namespace cwrepair
