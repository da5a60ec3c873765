/*
 * Starts the program: the global main calls a namespaced one, which enters app::run.
 */
#include "app/run.hpp"

namespace fennowick {

int main() { fennowick_lib::app::run(); }

}  // namespace fennowick

int main() { fennowick::main(); }
