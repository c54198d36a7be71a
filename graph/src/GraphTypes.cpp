/*
 * Gives Qt's meta-type system the pointer aliases under their fully qualified names, including the
 * namespace.
 */
#include "GraphTypes.h"

namespace graph
{

void registerMetaTypes()
{
    qRegisterMetaType<ModelPtr>("graph::ModelPtr");
    qRegisterMetaType<ModelPtrs>("graph::ModelPtrs");
    qRegisterMetaType<SupportPtrs>("graph::SupportPtrs");
    qRegisterMetaType<ProjectPtr>("graph::ProjectPtr");
}

} // namespace graph
