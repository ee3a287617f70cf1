// A full-screen container node (the size of the visible design space).
#pragma once

#include "2d/Node.h"

namespace engine {

class Layer : public Node {
public:
    static Layer* create();
    bool init() override;
    const char* getTypeName() const override { return "Layer"; }

protected:
    Layer() = default;
};

}  // namespace engine
