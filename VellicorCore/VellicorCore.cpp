// The shared library is assembled from the layer libraries; this file only
// gives the target a translation unit of its own.
namespace vellicor {
const char* coreVersion() {
    return VELLICOR_VERSION;
}
} // namespace vellicor
