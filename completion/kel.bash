# bash completion for kel: switches, long commands, and for each parameter
# the names it takes (.dem demos, .txt text forms, .cam region files, ...).
# What each command takes is read from the program's own help, so commands
# added later complete without changes here.

# Prints the use part of each help entry: "-t DEMO", "--text DEMO.dem [OUT.txt]".
_kel_uses() {
  "$1" --help 2>/dev/null | sed -n 's/^  kel \(-[^ ]*\)/\1/p' | sed 's/  .*$//'
}

# The file kind a parameter name stands for: an extension, "dir", or nothing.
_kel_kind() {
  local name=${1%...}
  case $name in
  *.*) echo "${name##*.}" ;;
  DEMO | IN | OUT | IN[0-9] | OUT[0-9]) echo dem ;;
  TEXT) echo txt ;;
  DIR) echo dir ;;
  esac
}

_kel() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local -a uses
  mapfile -t uses < <(_kel_uses "${COMP_WORDS[0]}")
  COMPREPLY=()
  if ((${#uses[@]} == 0)); then
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    return
  fi

  if ((COMP_CWORD == 1)); then
    local -a words=()
    local use
    for use in "${uses[@]}"; do
      use=${use%% *}
      words+=("${use%%\[*}")
    done
    mapfile -t COMPREPLY < <(compgen -W "${words[*]}" -- "$cur")
    return
  fi

  # The help entry of the command: exact, or by its first two characters
  # ("-kpf" is "-k[p|l][r|f]").
  local command=${COMP_WORDS[1]} entry= use first
  for use in "${uses[@]}"; do
    first=${use%% *}
    if [[ $first == "$command" ]]; then
      entry=$use
      break
    fi
    if [[ -z $entry && $command != --* && ${first%%\[*} == "${command:0:2}" ]]; then entry=$use; fi
  done
  [[ -n $entry ]] || return

  # "[--regions FILE.cam]": an option with its value, which is no parameter.
  local -a params=() options=() parts
  local -A values=()
  local word raw open=
  read -ra parts <<<"$entry"
  for raw in "${parts[@]:1}"; do
    word=${raw#[}
    word=${word%]}
    if [[ $word == --* ]]; then
      options+=("$word")
      open=
      [[ $raw == \[* && $raw != *\] ]] && open=$word
    elif [[ -n $open ]]; then
      values[$open]=$word
      open=
    else
      params+=("$word")
    fi
  done

  if [[ $cur == --* && $command == --* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "${options[*]}" -- "$cur")
    return
  fi

  # Which parameter this word is: options and their values do not count.
  local n=0 k
  for ((k = 2; k < COMP_CWORD; k++)); do
    if [[ ${COMP_WORDS[k]} == --* ]]; then
      [[ -n ${values[${COMP_WORDS[k]}]-} ]] && ((k++))
    else
      ((n++))
    fi
  done
  local param= previous=${COMP_WORDS[COMP_CWORD - 1]}
  if [[ $previous == --* && -n ${values[$previous]-} ]]; then
    param=${values[$previous]}
  elif ((n < ${#params[@]})); then
    param=${params[n]}
  elif ((${#params[@]} > 0)) && [[ ${params[-1]} == *... ]]; then
    param=${params[-1]}
  fi
  [[ -n $param ]] || return
  # --protocol's target: the protocols kel writes.
  if [[ $param == N ]]; then
    mapfile -t COMPREPLY < <(compgen -W "15 666 999" -- "$cur")
    return
  fi

  local kind
  kind=$(_kel_kind "$param")
  case $kind in
  "") return ;;
  dir) mapfile -t COMPREPLY < <(compgen -d -- "$cur") ;;
  *) mapfile -t COMPREPLY < <(compgen -f -X "!*.$kind" -- "$cur"; compgen -d -- "$cur") ;;
  esac
  compopt -o filenames 2>/dev/null
}

complete -F _kel kel
