import { describe, expect, it } from 'vitest';
import type { BlueprintRecipe } from '../../api';
import { formatQuantity, matrixName, recipeSummary, shortName, typeLabel } from './blueprint-text';

describe('typeLabel', () => {
  it.each([
    [null, '—'],
    [undefined, '—'],
    ['', '—'],
    ['Char_Armor_Helmet', 'Helmet'],
    ['Heavy_Char_Armor_Core', 'Heavy_Core'],
    ['Char_Armor_Char_Armor_Legs', 'Char_Armor_Legs'],
    ['WeaponPistol', 'Weapon Pistol'],
    ['WeaponLMG', 'Weapon LMG'],
    ['Weaponry', 'Weaponry'],
    ['Weapon_Knife', 'Weapon_Knife'],
    ['Weapon', 'Weapon'],
    ['weaponPistol', 'weaponPistol'],
    ['Char_Armor_WeaponRack', 'Weapon Rack'],
    ['Tool_MultiTool', 'Tool_MultiTool'],
  ])('%j reads %j', (type, label) => {
    expect(typeLabel(type)).toBe(label);
  });
});

describe('matrix names', () => {
  // display name, e-mail, full name (header tooltip), short name (header text)
  it.each([
    ['Ann Lee', 'ann@x.test', 'Ann Lee', 'Ann'],
    [null, 'bo.rivera@x.test', 'bo.rivera@x.test', 'bo.rivera'],
    [null, 'no-at-sign', 'no-at-sign', 'no-at-sign'],
    [null, 'Gil Ray@x.test', 'Gil Ray@x.test', 'Gil'],
    ['Cy\t \nWong', 'cy@x.test', 'Cy\t \nWong', 'Cy'],
    ['dee@home Dee', 'dee@x.test', 'dee@home Dee', 'dee'],
    ['  Eve Moss', 'eve@x.test', '  Eve Moss', 'Eve'],
    ['Ünal Öz', 'u@x.test', 'Ünal Öz', 'Ünal'],
    // Only a missing name falls back to the e-mail; an empty or blank one stays.
    ['', 'fay@x.test', '', ''],
    ['   ', 'hal@x.test', '   ', ''],
    ['@home', 'ida@x.test', '@home', ''],
  ])('%j / %j is named %j, short %j', (display_name, email, full, short) => {
    expect(matrixName({ display_name, email })).toBe(full);
    expect(shortName({ display_name, email })).toBe(short);
  });
});

describe('formatQuantity', () => {
  it.each([
    [null, ''],
    [undefined, ''],
    ['', ''],
    [4, '4'],
    [2.5, '2.5'],
    ['2.50', '2.5'],
    [1.333, '1.33'],
    ['1.005', '1'],
    [0.125, '0.13'],
    ['3.0', '3'],
    ['12 SCU', '12'],
    ['2,5', '2'],
    ['.5', '0.5'],
    ['-1.25', '-1.25'],
    ['abc', 'abc'],
    [',5', ',5'],
    [0, '0'],
    [' 7.126kg', '7.13'],
    ['1e3', '1000'],
    ['2.5e-1', '0.25'],
    ['1e', '1'],
    ['+.5', '0.5'],
    ['Infinity', 'Infinity'],
    [Number.NaN, 'NaN'],
  ])('%j shows %j', (value, text) => {
    expect(formatQuantity(value)).toBe(text);
  });
});

describe('recipeSummary', () => {
  const recipe = (over: Partial<BlueprintRecipe>): BlueprintRecipe => ({
    name: 'Helmet',
    type: 'Char_Armor_Helmet',
    size: 2,
    grade: 'B',
    craft_time_seconds: 240,
    materials: [],
    ...over,
  });
  it.each([
    [{}, 'Type: Helmet · size 2 · grade B · Time: 240 s'],
    [{ size: 0 }, 'Type: Helmet · size 0 · grade B · Time: 240 s'],
    [{ size: null }, 'Type: Helmet · grade B · Time: 240 s'],
    [{ grade: null }, 'Type: Helmet · size 2 · Time: 240 s'],
    [{ grade: '' }, 'Type: Helmet · size 2 · Time: 240 s'],
    [{ grade: 0 }, 'Type: Helmet · size 2 · Time: 240 s'],
    [{ grade: 3 }, 'Type: Helmet · size 2 · grade 3 · Time: 240 s'],
    // Only null, the empty text and the number 0 hide the grade: texts show as given.
    [{ grade: ' ' }, 'Type: Helmet · size 2 · grade   · Time: 240 s'],
    [{ grade: '0' }, 'Type: Helmet · size 2 · grade 0 · Time: 240 s'],
    [{ grade: ' B ' }, 'Type: Helmet · size 2 · grade  B  · Time: 240 s'],
    [{ craft_time_seconds: null }, 'Type: Helmet · size 2 · grade B · Time: — s'],
    [{ craft_time_seconds: 0 }, 'Type: Helmet · size 2 · grade B · Time: 0 s'],
    [{ type: null, size: null, grade: null }, 'Type: — · Time: 240 s'],
  ])('%j reads %j', (over, line) => {
    expect(recipeSummary(recipe(over), 'Type', 'Time')).toBe(line);
  });

  it('takes the type and time words of the current language', () => {
    expect(recipeSummary(recipe({}), 'Tipo', 'Tiempo')).toBe(
      'Tipo: Helmet · size 2 · grade B · Tiempo: 240 s',
    );
  });
});
