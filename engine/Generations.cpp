#include "engine/Generations.h"
#include "platform/Mbcs.h"

std::string NextGeneration(const std::string& path)
{
    int index = GenerationIndex(mbcs::FolderName(path));
    return index < 0 ? std::string() : GenerationName((index + 1) % kGenerationCount);
}

std::string GenerationOfCounter(const std::string& counter)
{
    if (counter.empty() || counter == "." || counter == ".." || mbcs::FindFirst(counter, '\\') != mbcs::npos ||
        mbcs::FindFirst(counter, '/') != mbcs::npos || mbcs::FindFirst(counter, ':') != mbcs::npos)
        return GenerationName(0);
    return counter;
}

std::string RunFolder(BackupMethod method, const std::string& base)
{
    if (method == BackupMethod::Generations)
        return base + "\\" + GenerationOfCounter(profile::Get(profile::kGenerationCounter));
    return base + "\\BackUpFDate";
}

void FinishInterruptedRun(BackupLog& log)
{
    std::lock_guard<std::recursive_mutex> lock(log.Lock());
    // The generation the run writes into, read as the run read it; a dated run logs
    // whatever the counter holds.
    std::string generation = profile::Get(profile::kGenerationCounter);
    if (profile::Method() == BackupMethod::Generations) generation = GenerationOfCounter(generation);
    log.Write(0, generation);
    profile::Set(profile::kGenerationCounter, NextGeneration(generation));
}
