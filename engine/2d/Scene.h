// The root of a screen's node tree; its size is the visible size of the design space.
#pragma once

#include "2d/Node.h"

namespace engine {

class Scene : public Node {
public:
    static Scene* create();
    bool init() override;
    const char* getTypeName() const override { return "Scene"; }

protected:
    Scene() = default;
};

}  // namespace engine
