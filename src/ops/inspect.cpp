// Placeholder until the inspection passes land.
