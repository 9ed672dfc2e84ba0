#pragma once

namespace arvena::loader {

// The program Loader: wires the real services into start-up and, when
// start-up asks for it, runs the configurator window.
int runLoader(int argc, char **argv);

} // namespace arvena::loader
