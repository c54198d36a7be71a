#include "ComEnv.h"

namespace com
{
ComEnv& com_env()
{
    static ComEnv env;
    return env;
}
} // namespace com
