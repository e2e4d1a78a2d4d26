// korvala-batch: only the wiring; everything else is in korvala_batch_core.

#include "batch/core/Batch.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    batch::Io io{std::cout, std::cerr};
    return batch::runBatch(std::vector<std::string>(argv + 1, argv + argc), io);
}
