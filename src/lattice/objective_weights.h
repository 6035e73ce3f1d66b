// ObjectiveWeights: the four weights every objective is given (the run log shows all four; each
// objective reads those it needs and adds its own, its ExtraParams).
#pragma once

namespace lattice {

struct ObjectiveWeights {
  double beta_pos = 0;
  double beta_neg = 0;
  double beta_complex = 0;
  double beta_diverse = 0;
};

// What an objective's suggested weights may depend on: the class weights of the data it
// learns from and the settings of the learning.
struct SuggestionInputs {
  double pos_weight = 0;    // the weight of the positive records
  double neg_weight = 0;    // and of the negative ones
  int max_num_rules = 0;    // -k
  int max_rule_length = 0;  // the longest rule searched for
  double factor_g = 0;      // -fac
  double beta_complex = 0;  // -complex
};

// The F and G gains of one change of the heuristic's set of items, which maximises F − G.
struct GainPair {
  double f = 0;
  double g = 0;
};

// What adding one rule to a rule set brings, in the terms of an objective: a reward for the
// positives it adds and a price, so that reward − cost is the change of the rule set's value
// (the reward scaled, in a distorted greedy step).
struct RewardAndCost {
  double reward;
  double cost;
};

// The weights a rule set and one more rule hold, which an objective's RewardAndCost reads.
struct AddedRule {
  double set_pos;   // the rule set's positives
  double set_neg;   // its negatives (read only by objectives that value covered negatives)
  double new_pos;   // the positives the rule adds
  double new_neg;   // the negatives it adds (idem)
  double rule_pos;  // the rule's own positives
  double rule_neg;  // and negatives
  double length;
};

}  // namespace lattice
