// The sample's pictures, drawn by code into the texture cache under the file names its layout uses
// (so the repository holds no binary pictures).
#pragma once

namespace sample {

// Needs a view (textures live on its renderer). False when a texture could not be made.
bool makePictures();

}  // namespace sample
